// The trains of station pairs on two dates, asked of the SQLite database that
// the npm package gtfs has imported a feed into:
//   node npm-query.mjs DB WEEKDAY WEEKEND FROM TO [FROM TO ...]
// Dates are YYYYMMDD. Prints one line per pair: FROM TO weekday-trains
// weekend-trains, counted by the same rules as the import: a pickup at FROM
// and later a drop-off at TO, the first such TO call and the last FROM call
// before it, frequencies expanded, a time of 24:00 or later belonging to the
// next calendar date.
import { openDb } from 'gtfs';

const [dbPath, weekday, weekend, ...stations] = process.argv.slice(2);
const db = openDb({ sqlitePath: dbPath });

const platforms = db.prepare('SELECT stop_id FROM stops WHERE stop_id = ? OR parent_station = ?');
const dayNames = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];

function shift(yyyymmdd, days) {
  const s = String(yyyymmdd);
  const d = new Date(Date.UTC(+s.slice(0, 4), +s.slice(4, 6) - 1, +s.slice(6, 8) + days));
  return { date: d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate(), dow: d.getUTCDay() };
}

function services(day) {
  const { date, dow } = day;
  const set = new Set(
    db.prepare(`SELECT service_id FROM calendar WHERE start_date <= ? AND end_date >= ? AND ${dayNames[dow]} = 1`)
      .all(date, date).map((r) => r.service_id));
  for (const r of db.prepare('SELECT service_id, exception_type FROM calendar_dates WHERE date = ?').all(date)) {
    if (r.exception_type === 1) set.add(r.service_id);
    else set.delete(r.service_id);
  }
  return set;
}

const firstDeparture = db.prepare(
  'SELECT departure_timestamp AS d, arrival_timestamp AS a FROM stop_times WHERE trip_id = ? ORDER BY stop_sequence LIMIT 1');
const frequencies = db.prepare(
  'SELECT start_timestamp AS s, end_timestamp AS e, headway_secs AS h FROM frequencies WHERE trip_id = ?');

function trains(from, to, date) {
  const a = platforms.all(from, from).map((r) => r.stop_id);
  const b = platforms.all(to, to).map((r) => r.stop_id);
  const calls = db.prepare(`
    SELECT t.service_id AS service, f.trip_id AS trip, f.stop_sequence AS fseq, t2.stop_sequence AS tseq,
           coalesce(f.departure_timestamp, f.arrival_timestamp) AS dep
    FROM stop_times f
    JOIN stop_times t2 ON t2.trip_id = f.trip_id AND t2.stop_sequence > f.stop_sequence
    JOIN trips t ON t.trip_id = f.trip_id
    WHERE f.stop_id IN (${a.map(() => '?').join(',')}) AND coalesce(f.pickup_type, 0) != 1
      AND t2.stop_id IN (${b.map(() => '?').join(',')}) AND coalesce(t2.drop_off_type, 0) != 1`).all(...a, ...b);
  const best = new Map();  // trip: the first TO call, then the last FROM call before it
  for (const c of calls) {
    const k = best.get(c.trip);
    if (!k || c.tseq < k.tseq || (c.tseq === k.tseq && c.fseq > k.fseq)) best.set(c.trip, c);
  }
  let count = 0;
  for (let n = 0; n <= 2; ++n) {
    const day = shift(date, -n);
    const active = services(day);
    for (const c of best.values()) {
      if (!active.has(c.service)) continue;
      const freq = frequencies.all(c.trip);
      let times = [c.dep];
      if (freq.length) {
        const first = firstDeparture.get(c.trip);
        const offset = c.dep - (first.d ?? first.a);
        times = [];
        for (const f of freq) for (let t = f.s; t < f.e; t += f.h) times.push(t + offset);
      }
      for (const t of times) if (Math.floor(t / 86400) === n) ++count;
    }
  }
  return count;
}

for (let i = 0; i + 1 < stations.length; i += 2) {
  const [from, to] = [stations[i], stations[i + 1]];
  console.log(from, to, trains(from, to, weekday), trains(from, to, weekend));
}
