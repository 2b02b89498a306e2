// bw_contentsign: makes the content signing key pair, signs a content set for a content server,
// and checks a signed server folder.
#include <charconv>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tools/contentsign/ContentSign.h"

namespace {

const char* const kUsage =
    "usage: bw_contentsign keygen --out-dir DIR [--if-missing]\n"
    "       bw_contentsign sign --key SECRET --in SHIPPED_DIR --out SERVER_DIR [--version V] [--sequence N]\n"
    "       bw_contentsign verify --pub PUBFILE SERVER_DIR\n";

void Help(std::ostream& o) {
    o << kUsage
      << "\n"
         "keygen  writes DIR/content.secret (mode 0600) and DIR/content.pub and prints the public key;\n"
         "        an existing key is never overwritten (--if-missing: nothing to do when both exist).\n"
         "sign    publishes the content builder's output SHIPPED_DIR as SERVER_DIR/Brambleway: the packages,\n"
         "        the signed manifest package and, last, Version.xml. V defaults to SHIPPED_DIR's version,\n"
         "        N (which must grow from one published set to the next) to the current Unix time.\n"
         "verify  checks SERVER_DIR offline: the signature, the version and every package's size and SHA-256.\n";
}

// Returns the exit code so that callers can write return Bad(...). Code 2 marks a wrong command
// line; the commands themselves return 1 for a fault.
int Bad(const std::string& why) {
    std::cerr << "bw_contentsign: " << why << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    eng::Log::SetQuiet(true);  // the tool reports its own faults, one line each
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help wins wherever it stands, even in the place of a value: "sign --key -h" prints the help
    // and exits with 0.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            Help(std::cout);
            return 0;
        }
    if (args.empty()) return Bad("no command given");
    const std::string command = args[0];
    // Options with a value, flags, and the plain arguments left over.
    std::map<std::string, std::string> values;
    std::vector<std::string> flags, plain;
    // Serves two purposes: its keys are the known commands, and each list holds the options with a
    // value that the command accepts. A new command or option has to be entered here or it is
    // refused.
    const std::map<std::string, std::vector<std::string>> valueOptions = {
        {"keygen", {"--out-dir"}}, {"sign", {"--key", "--in", "--out", "--version", "--sequence"}}, {"verify", {"--pub"}}};
    const auto known = valueOptions.find(command);
    if (known == valueOptions.end()) return Bad("unknown command " + command);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // With another command this flag falls through to the next branch and is reported as an
        // unknown option.
        if (a == "--if-missing" && command == "keygen") {
            flags.push_back(a);
        } else if (a.starts_with("--")) {
            bool takes = false;
            for (const std::string& o : known->second) takes |= o == a;
            if (!takes) return Bad("unknown option " + a + " for " + command);
            if (i + 1 >= args.size()) return Bad(a + " needs a value");
            // emplace does not replace an existing entry, so its false result reveals a repeated
            // option. The reference a stays bound to the option's name while ++i moves on to the
            // value, which is taken as it is, even if it starts with "--".
            if (!values.emplace(a, args[++i]).second) return Bad(a + " is given twice");
        } else {
            plain.push_back(a);
        }
    }
    // Gives an empty string when the option is present, otherwise the message to show.
    const auto need = [&](const char* o) { return values.count(o) ? "" : std::string(o) + " is needed"; };

    if (command == "keygen") {
        if (!plain.empty()) return Bad("unexpected argument " + plain[0]);
        if (auto m = need("--out-dir"); !m.empty()) return Bad(m);
        // Only --if-missing ever enters flags, so a non-empty list means it was given.
        return cs::Keygen({values["--out-dir"], !flags.empty()}, std::cout, std::cerr);
    }
    if (command == "sign") {
        if (!plain.empty()) return Bad("unexpected argument " + plain[0]);
        for (const char* o : {"--key", "--in", "--out"})
            if (auto m = need(o); !m.empty()) return Bad(m);
        // The values are positional and must follow the field order of SignOptions. A version or
        // sequence left as nullopt makes Sign choose its own default.
        cs::SignOptions o{values["--key"], values["--in"], values["--out"], std::nullopt, std::nullopt};
        if (values.count("--version")) o.version = values["--version"];
        if (values.count("--sequence")) {
            const std::string& s = values["--sequence"];
            uint64_t n = 0;
            const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
            // from_chars accepts no sign or blank for an unsigned number and reports overflow in
            // ec. The ptr test refuses "12x", and the last test refuses "007" while letting "0"
            // through.
            if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || (s.size() > 1 && s[0] == '0'))
                return Bad("--sequence needs a whole number");
            o.sequence = n;
        }
        return cs::Sign(o, std::cout, std::cerr);
    }
    if (plain.size() != 1) return Bad("verify needs one server folder");
    if (auto m = need("--pub"); !m.empty()) return Bad(m);
    return cs::Verify({values["--pub"], plain[0]}, std::cout, std::cerr);
}
