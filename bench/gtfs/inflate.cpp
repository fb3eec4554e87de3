// Inflates one member of a zip and throws the bytes away, as the baseline
// for the import: inflate ZIP NAME (NAME at the top or in one folder).
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: inflate ZIP NAME\n");
        return 2;
    }
    int err = 0;
    zip_t* z = zip_open(argv[1], ZIP_RDONLY, &err);
    if (!z) {
        std::fprintf(stderr, "inflate: cannot open %s (libzip error %d)\n", argv[1], err);
        return 1;
    }
    const size_t want = std::strlen(argv[2]);
    zip_int64_t index = -1;
    // The first match in the archive's order wins; index stays -1 when there is none.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const char* name = zip_get_name(z, i, 0);
        const char* slash = name ? std::strchr(name, '/') : nullptr;
        const char* base = slash && !std::strchr(slash + 1, '/') ? slash + 1 : name;
        if (base && std::strlen(base) == want && std::memcmp(base, argv[2], want) == 0) {
            index = i;
            break;
        }
    }
    // A missing member and one that cannot be opened end in the same message.
    zip_file_t* f = index < 0 ? nullptr : zip_fopen_index(z, index, 0);
    if (!f) {
        std::fprintf(stderr, "inflate: no %s in %s\n", argv[2], argv[1]);
        return 1;
    }
    std::vector<char> buf(1 << 20);
    unsigned long long total = 0;
    for (;;) {
        // Each read overwrites the buffer, so memory use stays at 1 MiB whatever the member's
        // size. A negative count is an error and 0 is the end.
        const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) {
            std::fprintf(stderr, "inflate: %s\n", zip_file_strerror(f));
            return 1;
        }
        if (n == 0) break;
        total += static_cast<unsigned long long>(n);
    }
    zip_fclose(f);
    zip_close(z);
    std::printf("%llu\n", total);
    return 0;
}
