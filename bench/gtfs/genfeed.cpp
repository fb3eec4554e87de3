// Writes the tables of a made-up national railway's GTFS feed into a folder:
//   genfeed DIR STOP_TIMES_BYTES [SEED [LONG_ROWS]]
// Stations with parent stations and platforms, lines along corridors, trips of
// 10 to 40 calls for weekdays, Saturdays and Sundays of successive timetable
// periods until stop_times.txt has reached the size asked for, Friday-night
// services given only in calendar_dates.txt, holidays, a few frequency-based
// trips and times past 24:00. stop_times.txt is shuffled in blocks, as large
// real feeds are not sorted by trip; some fields are quoted, lines end in CR LF.
// LONG_ROWS rows of 100 KB each at a stop no pair asks for follow the others.
// Prints the feed's figures and the station pairs to import, one per line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Day numbers count from this Monday, so d % 7 is 0 on a Monday, 4 on a Friday and below 5 from
// Monday to Friday. The calendar code at the end of main relies on that.
constexpr int kBaseDay = 0;          // 2027-01-04, a Monday
constexpr int kFeedDays = 364;
constexpr int kBaseYear = 2027;

// Days since 1970-01-01 of a civil date, and back.
long days_from_civil(int y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 2027-01-04 becomes day 309 of year 2026, and the result is 20822.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For m > 2 the -3 is converted to unsigned and wraps, but the sum wraps back: March gives 0.
    // The division then yields the days before the month: 0, 31, 61 and so on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of days_from_civil, written as the YYYYMMDD that GTFS uses: 20822 gives 20270104.
std::string civil(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February of the next civil year.
    // That is why y is raised only once m is known.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    return buf;
}

long base_epoch_day() { return days_from_civil(kBaseYear, 1, 4); }

struct Station {
    std::string id;        // parent station id, or the lone stop's own id
    std::string name;
    int platforms = 0;     // 0: a lone stop without parent station
};

struct Route {
    std::string id, short_name, long_name;
    // A GTFS route_type: 2 is rail in the basic list, while codes above 100 come from the extended
    // one.
    int type = 2;
    std::vector<int> stations;  // indices into the station list, in order
    int headway = 60;           // minutes between weekday trips
    // Running time in minutes between two calls, drawn anew for each hop with both ends included.
    int hop_min = 2, hop_max = 5;
    int seq_step = 1, seq_start = 1;
    bool short_hours = false;   // writes 8:05:00 rather than 08:05:00
    bool distances = false;     // fills shape_dist_traveled
};

// An output file that ends the program with status 1 when opening, writing or closing fails, so
// callers check nothing.
class Out {
public:
    // Binary mode keeps the CR LF line ends as they are on every platform.
    explicit Out(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
        if (!f_) {
            std::perror(path.c_str());
            std::exit(1);
        }
        // The larger buffer has to be set before the first write to the stream.
        std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
    }
    ~Out() { close(); }
    void put(const std::string& s) { write(s.data(), s.size()); }
    void write(const char* p, size_t n) {
        if (std::fwrite(p, 1, n, f_) != n) {
            std::perror("write");
            std::exit(1);
        }
        bytes_ += n;
    }
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failing fclose.
    // Clearing f_ makes a second call, such as the destructor's, do nothing.
    void close() {
        if (f_ && std::fclose(f_) != 0) {
            std::perror("close");
            std::exit(1);
        }
        f_ = nullptr;
    }
    // Includes bytes still in the buffer and stays readable after close; main needs both, for its
    // size check and for the final figures.
    std::uint64_t bytes() const { return bytes_; }

private:
    std::FILE* f_;
    std::uint64_t bytes_ = 0;
};

// CSV quoting doubles inner quotes: Linberg "Alte Post" becomes "Linberg ""Alte Post""".
std::string quoted(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// Quotes only where a comma, quote or line break would otherwise split the field; other values
// pass unchanged.
std::string field(const std::string& s) {
    return s.find_first_of(",\"\r\n") == std::string::npos ? s : quoted(s);
}

// Hours run on past midnight, as GTFS counts them within the service day: 1475 minutes give
// 24:35:00. With short_hours, 485 gives 8:05:00 instead of 08:05:00. Two digits are enough up to
// 99 hours.
void put_time(std::string& b, int minutes, bool short_hours) {
    const int h = minutes / 60, m = minutes % 60;
    if (h >= 10 || !short_hours) b += static_cast<char>('0' + h / 10);
    b += static_cast<char>('0' + h % 10);
    b += ':';
    b += static_cast<char>('0' + m / 10);
    b += static_cast<char>('0' + m % 10);
    b += ":00";
}

// The pick ranges in new_name repeat the sizes of these three arrays (30, 16 and 13), so a change
// here needs one there.
const char* const kFirst[] = {"Lin", "Mar", "Wol", "Kra", "Dü", "Zö", "Gri", "Łod", "Hel", "Bő",
                              "Sé", "Ri", "Fa", "Tor", "Vel", "Am", "Ost", "Kel", "Brä", "Sü",
                              "Nor", "Pé", "Har", "Ul", "Eß", "Gö", "Tre", "Val", "Mon", "Čer"};
const char* const kSecond[] = {"berg", "dorf", "hausen", "feld", "brück", "wald", "see", "bach",
                               "heim", "stadt", "au", "tal", "ingen", "kirch", "burg", "weiler"};
// The repeated empty entries leave 4 in 13 ordinary stations without a suffix. The one with a
// comma makes field quote the name.
const char* const kSuffix[] = {"", "", "", "", " Nord", " Süd", " West", " Ost", " Hbf", " Mitte",
                               ", Bahnhof", " (Kr. Ahl)", " – Flughafen"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: genfeed DIR STOP_TIMES_BYTES [SEED [LONG_ROWS]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::uint64_t target = std::strtoull(argv[2], nullptr, 10);
    // Every random choice draws from this one generator, so the same arguments repeat the same
    // feed with the same standard library. An added or removed draw changes everything generated
    // after it.
    std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 27);
    const std::uint64_t long_rows = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 0;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    // The network: corridors of about 50 stations sharing hubs; the same for
    // every size from 100 MB up, so that only the number of periods grows.
    const int corridors = static_cast<int>(std::clamp<std::uint64_t>(target / 5000000, 1, 20));
    // Corridor c runs from hub c through hub c + 1 to hub c + 2, so the last one needs two hubs
    // beyond its own number. Neighbouring corridors share two hubs.
    const int hubs = corridors + 2;
    std::vector<Station> stations;
    std::vector<std::string> used;
    // Draws until the name is new, so no two stations share one.
    auto new_name = [&](bool hub) {
        for (;;) {
            std::string n = std::string(kFirst[pick(0, 29)]) + kSecond[pick(0, 15)];
            n += hub ? std::string(" Hbf") : std::string(kSuffix[pick(0, 12)]);
            if (chance(0.01)) n += " \"Alte Post\"";
            if (std::find(used.begin(), used.end(), n) == used.end()) {
                used.push_back(n);
                return n;
            }
        }
    };
    // Hubs are made first and hold the indices below hubs; the IC lines recognise a hub by that
    // test alone.
    for (int h = 0; h < hubs; ++h)
        stations.push_back({std::to_string(8500000 + stations.size() * 7), new_name(true), pick(6, 12)});
    std::vector<std::vector<int>> lines;
    for (int c = 0; c < corridors; ++c) {
        // The list ends up with 51 entries: hub c at 0, hub c + 1 at 25 and hub c + 2 at 50, with
        // 24 stations in each gap.
        std::vector<int> seq{c};
        for (int i = 0; i < 48; ++i) {
            if (i == 24) seq.push_back(c + 1);
            // Five stops in each corridor (i = 7, 17, 27, 37, 47) have no parent station and no
            // platforms.
            const bool lone = i % 10 == 7;
            stations.push_back({std::to_string(8500000 + stations.size() * 7), new_name(false),
                                lone ? 0 : pick(2, 4)});
            seq.push_back(static_cast<int>(stations.size()) - 1);
        }
        seq.push_back(c + 2);
        lines.push_back(seq);
    }
    // Used for both stop_times.txt and stops.txt, so the ids agree. Platforms count from 0 here
    // and from 1 in the id: station 8500000 with p = 0 gives 8500000:0:1. A lone stop ignores p.
    auto platform_id = [&](int s, int p) {
        const Station& st = stations[s];
        return st.platforms == 0 ? st.id : st.id + ":0:" + std::to_string(p + 1);
    };

    std::vector<Route> routes;
    for (int c = 0; c < corridors; ++c) {
        const std::vector<int>& seq = lines[c];
        const int n = static_cast<int>(seq.size());
        // The fast line calls at every third station and at the hubs, 19 calls out of 51.
        Route ic;
        ic.type = 2;
        ic.short_name = "IC " + std::to_string(c + 1);
        for (int i = 0; i < n; ++i)
            if (i % 3 == 0 || seq[i] < hubs || i == n - 1) ic.stations.push_back(seq[i]);
        ic.headway = 60, ic.hop_min = 6, ic.hop_max = 12, ic.distances = true;
        Route re;
        re.type = 106;
        re.short_name = "RE " + std::to_string(c + 1);
        re.stations.assign(seq.begin(), seq.begin() + 40);
        re.headway = 60, re.hop_min = 3, re.hop_max = 6, re.seq_step = 10, re.seq_start = 10;
        Route s;
        s.type = 109;
        s.short_name = "S" + std::to_string(c + 1);
        // A random stretch of the corridor; the start is drawn after the length so that it fits
        // before the end.
        const int len = pick(18, 30), at = pick(0, n - len);
        s.stations.assign(seq.begin() + at, seq.begin() + at + len);
        s.headway = 30, s.hop_min = 2, s.hop_max = 4, s.seq_start = 0;
        Route r;
        r.type = 2;
        const int rlen = pick(10, 16), rat = pick(n / 2, n - rlen);
        r.stations.assign(seq.begin() + rat, seq.begin() + rat + rlen);
        r.headway = 120, r.hop_min = 3, r.hop_max = 6, r.short_hours = true;
        // The order matters: route index % 4 tells the kind of line, so 1 is an RE and index 2 is
        // the S line of corridor 0. Later code depends on both.
        for (Route* x : {&ic, &re, &s, &r}) {
            x->id = std::to_string(routes.size() + 11) + "-" + std::to_string(c);
            x->long_name = stations[x->stations.front()].name + " – " + stations[x->stations.back()].name;
            routes.push_back(*x);
        }
    }
    routes[routes.size() - 1].short_name.clear();  // a line known by its long name alone

    Out st(dir + "/stop_times.txt");
    Out trips(dir + "/trips.txt");
    Out freq(dir + "/frequencies.txt");
    st.put("trip_id,arrival_time,departure_time,stop_id,stop_sequence,stop_headsign,pickup_type,"
           "drop_off_type,shape_dist_traveled\r\n");
    trips.put("route_id,service_id,trip_id,trip_headsign,direction_id,block_id\r\n");
    freq.put("trip_id,start_time,end_time,headway_secs,exact_times\r\n");

    // Rows of a block of trips, shuffled before they are written.
    std::string block;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    // Shuffles only the offsets and lengths and leaves the text in block where it is. Rows of
    // different trips mix, but only within one block.
    auto flush_block = [&] {
        std::shuffle(rows.begin(), rows.end(), rng);
        for (auto [at, len] : rows) st.write(block.data() + at, len);
        block.clear();
        rows.clear();
    };
    std::uint64_t trip_count = 0, row_count = 0;
    std::string row;
    // Writes one trip to trips.txt at once and appends its calls to block. The number makes the
    // trip_id unique; the very first is 1.TA.11-0-0-j27-0.0.H.
    auto add_trip = [&](int variant, const Route& r, int dir_id, int start, const std::string& service,
                        int number, bool frequency_from = false) {
        std::vector<int> calls = r.stations;
        if (dir_id == 1) std::reverse(calls.begin(), calls.end());
        std::string trip_id = std::to_string(number) + ".TA." + r.id + "-" + std::to_string(dir_id) +
                              "-j27-" + std::to_string(variant) + "." + std::to_string(trip_count % 97) +
                              ".H";
        const Station& last = stations[calls.back()];
        std::string headsign = last.name;
        std::string via_headsign;
        // This headsign holds a comma, so its rows are quoted. It appears on every call but the
        // last.
        if (chance(0.03)) via_headsign = last.name + ", via " + stations[calls[calls.size() / 2]].name;
        trips.put(r.id + "," + service + "," + trip_id + "," + field(headsign) + "," +
                  std::to_string(dir_id) + "," + (chance(0.5) ? "b" + std::to_string(number % 500) : "") +
                  "\r\n");
        // In GTFS the stop times of such a trip are only a pattern, repeated every 900 or 600
        // seconds within these windows. The loop below therefore leaves out the single trips that
        // would fall into them.
        if (frequency_from) {
            freq.put(trip_id + ",06:00:00,09:00:00,900,0\r\n");
            freq.put(trip_id + ",16:00:00,19:30:00,600,1\r\n");
        }
        int t = start;
        double km = 0;
        const int platform = pick(0, 1) + dir_id;
        // About one trip in 200 has its first five fields quoted although nothing in them needs
        // it, which a reader must accept too.
        const bool all_quoted = chance(0.005);
        for (size_t i = 0; i < calls.size(); ++i) {
            const int s = calls[i];
            // The platform moves on by one with each call and wraps: platform 1 at call 4 of a
            // station with 3 gives 5 % 3 = 2, the third one.
            const int plat = stations[s].platforms ? (platform + static_cast<int>(i)) % stations[s].platforms : 0;
            const int arr = t;
            // No waiting time at either end of the trip; elsewhere one or two minutes.
            const int dep = (i == 0 || i + 1 == calls.size()) ? t : t + (chance(0.7) ? 1 : 2);
            row.clear();
            auto put = [&](const std::string& v) {
                if (all_quoted) row += quoted(v);
                else row += v;
            };
            put(trip_id);
            row += ',';
            std::string a, d;
            put_time(a, arr, r.short_hours);
            put_time(d, dep, r.short_hours);
            put(a);
            row += ',';
            put(d);
            row += ',';
            put(platform_id(s, plat));
            row += ',';
            put(std::to_string(r.seq_start + static_cast<int>(i) * r.seq_step));
            row += ',';
            if (!via_headsign.empty() && i + 1 < calls.size()) row += quoted(via_headsign);
            row += ',';
            const bool first = i == 0, final = i + 1 == calls.size();
            // Nobody boards at the last call or alights at the first, which is code 1. An empty
            // field means the same as 0, regular service, so both forms occur; 3 means by
            // arrangement with the driver.
            row += final ? "1" : (chance(0.01) ? "3" : (chance(0.5) ? "0" : ""));
            row += ',';
            row += first ? "1" : (chance(0.5) ? "0" : "");
            row += ',';
            if (r.distances) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.3f", km);
                row += buf;
            }
            row += "\r\n";
            // The offset has to be taken before the row is appended.
            rows.emplace_back(static_cast<std::uint32_t>(block.size()), static_cast<std::uint32_t>(row.size()));
            block += row;
            // The next arrival follows from this departure, so times never fall along a trip.
            // Distance grows with running time alone: a hop of 8 minutes adds 13.6.
            t = dep + pick(r.hop_min, r.hop_max);
            km += (t - dep) * 1.7;
        }
        ++trip_count;
        row_count += calls.size();
        if (rows.size() > 20000) flush_block();
    };

    int variants = 0;
    int number = 1;
    // Adds whole periods, so the size may pass the target. Rows still waiting in block count as
    // well, and the first period is made even for a target of 0.
    while (st.bytes() + block.size() < target || variants == 0) {
        const int v = variants++;
        const std::string p = "j27v" + std::to_string(v);
        for (size_t ri = 0; ri < routes.size(); ++ri) {
            const Route& r = routes[ri];
            for (int dir_id = 0; dir_id < 2; ++dir_id) {
                // Spreads the departures of different lines and directions: route 2 in direction 1
                // gets (14 + 23) % 30 = 7 and starts at 5:07.
                const int offset = static_cast<int>((ri * 7 + dir_id * 23) % r.headway);
                for (int day = 0; day < 3; ++day) {
                    const std::string service = p + (day == 0 ? "wd" : day == 1 ? "sa" : "su");
                    const int every = r.headway * (day == 0 ? 1 : day == 1 ? 1 : 2);
                    for (int t = 5 * 60 + offset; t <= 24 * 60 + 40; t += every) {
                        // The window is as wide as the step, so exactly one weekday trip per
                        // direction becomes the pattern. In direction 0 that is 6:14; the trips
                        // from 6:44 to 8:44 are skipped and 9:14 runs again.
                        const bool freq_template = ri == 2 && day == 0 && t >= 6 * 60 && t < 6 * 60 + every;
                        if (ri == 2 && day == 0 && t >= 6 * 60 && t < 9 * 60 && !freq_template) continue;
                        if (ri == 2 && day == 0 && t >= 16 * 60 && t < 19 * 60 + 30) continue;
                        add_trip(v, r, dir_id, t, service, number++, freq_template);
                    }
                }
            }
            if (ri % 4 == 1) {  // Friday-night trains of the RE lines
                // These times lie after midnight but belong to Friday's service day, so they are
                // written as 24:10, 24:55 and 25:40.
                for (int t : {24 * 60 + 10, 24 * 60 + 55, 25 * 60 + 40})
                    add_trip(v, r, 0, t, p + "fn", number++);
            }
        }
    }
    // Writes the last, partly filled block; without it those rows would be lost.
    flush_block();
    // These rows come on top of the target. They count in the printed bytes but not in the printed
    // rows.
    const std::string long_headsign(100 * 1000, 'x');
    for (std::uint64_t i = 0; i < long_rows; ++i)
        st.put("long." + std::to_string(i) + ",12:00:00,12:00:00,unused,1," + long_headsign + ",0,0,\r\n");
    st.close();
    trips.close();
    freq.close();

    {
        Out f(dir + "/stops.txt");
        // Only this table starts with a UTF-8 byte order mark, which a reader must drop to find
        // the stop_id column.
        f.put("\xEF\xBB\xBFstop_id,stop_name,stop_lat,stop_lon,location_type,parent_station,platform_code\r\n");
        if (long_rows > 0) f.put("unused,Unused stop,45.0,5.0,0,,\r\n");
        for (size_t i = 0; i < stations.size(); ++i) {
            const Station& s = stations[i];
            char pos[64];
            // 97 and 89 share no factor, so positions repeat only after 8633 stations.
            std::snprintf(pos, sizeof pos, "%.6f,%.6f", 46.0 + (i % 97) * 0.021, 6.0 + (i % 89) * 0.043);
            if (s.platforms == 0) {
                f.put(s.id + "," + field(s.name) + "," + pos + ",0,,\r\n");
                continue;
            }
            f.put(s.id + "," + field(s.name) + "," + pos + ",1,,\r\n");
            // The platforms point to the station row above through parent_station; the third has
            // the code 3a, so codes are not all numbers.
            for (int p = 0; p < s.platforms; ++p)
                f.put(platform_id(static_cast<int>(i), p) + "," + field(s.name) + "," + pos + ",0," + s.id + "," +
                      std::to_string(p + 1) + (p == 2 ? "a" : "") + "\r\n");
        }
    }
    {
        Out f(dir + "/routes.txt");
        f.put("route_id,agency_id,route_short_name,route_long_name,route_type\r\n");
        for (const Route& r : routes)
            f.put(r.id + ",sbx," + field(r.short_name) + "," + field(r.long_name) + "," + std::to_string(r.type) +
                  "\r\n");
    }
    {
        Out f(dir + "/agency.txt");
        f.put("agency_id,agency_name,agency_url,agency_timezone,agency_lang\r\n"
              "sbx,Schweizerische Beispielbahnen,https://example.org,Europe/Zurich,de\r\n");
        // The end date is inclusive, hence the - 1: the feed covers 20270104 to 20280102.
        Out i(dir + "/feed_info.txt");
        i.put("feed_publisher_name,feed_publisher_url,feed_lang,feed_start_date,feed_end_date\r\n"
              "Beispielbahnen,https://example.org,de," +
              civil(base_epoch_day()) + "," + civil(base_epoch_day() + kFeedDays - 1) + "\r\n");
    }
    {
        // Each period has its run of days; holidays run the Sunday service.
        const int holidays[] = {102, 105, 122, 133, 210, 354, 357};  // days after the base day
        Out cal(dir + "/calendar.txt");
        Out dates(dir + "/calendar_dates.txt");
        cal.put("service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\r\n");
        dates.put("service_id,date,exception_type\r\n");
        for (int v = 0; v < variants; ++v) {
            // Splits the 364 days without gap or overlap. Three periods give days 0 to 120, 121 to
            // 241 and 242 to 363. The split needs the final number of periods, so it comes after
            // the trips.
            const int from = kBaseDay + v * kFeedDays / variants;
            const int to = kBaseDay + (v + 1) * kFeedDays / variants - 1;
            const std::string p = "j27v" + std::to_string(v);
            const std::string span = "," + civil(base_epoch_day() + from) + "," + civil(base_epoch_day() + to);
            cal.put(p + "wd,1,1,1,1,1,0,0" + span + "\r\n");
            cal.put(p + "sa,0,0,0,0,0,1,0" + span + "\r\n");
            cal.put(p + "su,0,0,0,0,0,0,1" + span + "\r\n");
            bool friday = false;
            for (int d = from; d <= to; ++d) friday = friday || d % 7 == 4;
            // A period of a few days may hold no Friday: with 91 periods the first covers Monday
            // to Thursday. Its trips still name the service, so a row without running days defines
            // it.
            if (!friday) cal.put(p + "fn,0,0,0,0,0,0,0" + span + "\r\n");  // no day in its period
            for (int d = from; d <= to; ++d) {
                // Exception type 1 adds a service on a date and 2 removes it; a holiday uses both
                // to swap the weekday service for Sunday's.
                if (d % 7 == 4) dates.put(p + "fn," + civil(base_epoch_day() + d) + ",1\r\n");
                for (int h : holidays)
                    if (h == d && d % 7 < 5) {
                        dates.put(p + "wd," + civil(base_epoch_day() + d) + ",2\r\n");
                        dates.put(p + "su," + civil(base_epoch_day() + d) + ",1\r\n");
                    }
            }
        }
    }

    std::printf("stop_times_bytes %llu\nrows %llu\ntrips %llu\nstations %zu\nroutes %zu\nperiods %d\n",
                static_cast<unsigned long long>(st.bytes()), static_cast<unsigned long long>(row_count),
                static_cast<unsigned long long>(trip_count), stations.size(), routes.size(), variants);
    // Pairs along corridor 0: hub to hub both ways, two stations of the RE
    // line, and two of the S line whose morning and evening trains run by
    // frequencies.
    const std::vector<int>& seq = lines[0];
    const Route& s0 = routes[2];
    std::printf("pair %s %s\n", stations[0].id.c_str(), stations[1].id.c_str());
    std::printf("pair %s %s\n", stations[2].id.c_str(), stations[1].id.c_str());
    // Both lie within the first 40 stations, where the RE line calls, and neither is a lone stop.
    std::printf("pair %s %s\n", stations[seq[3]].id.c_str(), stations[seq[21]].id.c_str());
    // Starts one call in from each end and steps inward past lone stops, to print ids of parent
    // stations. Lone stops are never neighbours and the line has at least 18 calls, so a stays
    // below b.
    int a = 1, b = static_cast<int>(s0.stations.size()) - 2;
    while (stations[s0.stations[a]].platforms == 0) ++a;
    while (stations[s0.stations[b]].platforms == 0) --b;
    std::printf("pair %s %s\n", stations[s0.stations[a]].id.c_str(), stations[s0.stations[b]].id.c_str());
    return 0;
}
