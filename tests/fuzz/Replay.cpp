// Feeds every file of a corpus to one fuzz target, so what the fuzzers once found stays fixed in
// a build without libFuzzer. Usage: xuma-fuzz-replay <target> <file or folder>...
#include "FuzzTargets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const xuma::fuzz::Target* target = nullptr;
    // Needs a target name and at least one path; too few arguments and an unknown name both leave
    // the pointer null and end in the usage text.
    if (argc >= 3) {
        for (const auto& candidate : xuma::fuzz::kTargets)
            if (candidate.name == argv[1])
                target = &candidate;
    }
    if (target == nullptr) {
        std::fprintf(stderr, "usage: xuma-fuzz-replay <lines|records|roundtrip|directory> <file or folder>...\n");
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        // A folder is read one level deep, its subfolders skipped; any other argument is kept
        // unchecked, so a missing file shows up only when it is opened.
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    // Directory iteration has no specified order; sorting makes each replay run the same sequence.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "xuma-fuzz-replay: no inputs found\n");
        return 2;
    }
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A failed open sets failbit without eofbit and stops the replay with 2; an empty file
        // passes and runs with size 0.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "xuma-fuzz-replay: cannot read %s\n", file.c_str());
            return 2;
        }
        // Named before the run, so if the target ends the process, the last name printed is the
        // input that did it.
        std::fprintf(stderr, "%s\n", file.c_str());
        target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed through %s\n", files.size(), argv[1]);
    return 0;
}
