// bw_contentbuilder: turns content/ into the shipped-files folder of packages.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/contentbuilder/ContentBuilder.h"
#include "tools/contentbuilder/RecipeError.h"

namespace {

void Usage(std::ostream& o) {
    o << "usage: bw_contentbuilder --content <repo>/content --out <shipped folder> [--version 1.0.0]\n"
         "                         [--jobs N] [--emoji-font FILE] [--text-font FILE] [--text-font-bold FILE]\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Picture buffers are tens of megabytes: keep them out of the per-thread heaps (which never shrink) so that
    // memory follows the pictures being drawn, not the number of threads.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    cb::BuildOptions opt;
    // Each option except help is a pair, so the body takes the value itself with ++i. Help is
    // tested first because it stands alone and must work as the last argument.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        }
        // Nothing follows the last argument, so it cannot be a pair. Its look picks the message: a
        // final "--out" is told it needs a value, a stray "foo" that it is unknown.
        if (i + 1 >= argc) {
            std::cerr << "bw_contentbuilder: " << a << (a.rfind("--", 0) == 0 ? " needs a value\n" : ": unknown argument\n");
            Usage(std::cerr);
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--content") opt.content = v;
        else if (a == "--out") opt.out = v;
        else if (a == "--version") opt.version = v;
        else if (a == "--emoji-font") opt.fonts.emoji = v;
        else if (a == "--text-font") opt.fonts.text = v;
        else if (a == "--text-font-bold") opt.fonts.textBold = v;
        else if (a == "--jobs") {
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "8x" leaves *end at 'x' and is
            // refused. An empty value yields 0 and fails n < 1; a number too big for long comes
            // back as LONG_MAX and fails n > 64.
            if (!end || *end || n < 1 || n > 64) {
                std::cerr << "bw_contentbuilder: --jobs needs a number from 1 to 64\n";
                return 2;
            }
            opt.jobs = static_cast<unsigned>(n);
        }
        else {
            std::cerr << "bw_contentbuilder: unknown option " << a << "\n";
            Usage(std::cerr);
            return 2;
        }
    }
    if (opt.content.empty() || opt.out.empty()) {
        Usage(std::cerr);
        return 2;
    }
    // From here a failure exits with 1, while a bad command line exits with 2. BuildContent is
    // handed stderr, which leaves stdout for the summary line.
    try {
        cb::BuildSummary s = cb::BuildContent(opt, std::cerr);
        std::cout << "bw_contentbuilder: " << s.packages << " packages, " << s.assets << " assets, version " << opt.version
                  << " -> " << opt.out.string() << "\n";
    } catch (const cb::RecipeError& e) {
        std::cerr << "bw_contentbuilder: error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "bw_contentbuilder: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
