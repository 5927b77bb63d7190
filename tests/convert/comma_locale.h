// A host application may call setlocale: this switches the C locale, for one
// test, to a locale whose decimal point is a comma. An installed
// one is used when there is one, else a minimal one is compiled with localedef
// into a private temporary folder (found through LOCPATH). Restores "C".
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

class CommaLocale {
public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
            if (use(name)) return;
        if (compile() && use("comma")) return;
        why = "no locale with a decimal comma is installed and localedef could not make one";
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        if (!folder.empty()) {
            unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    bool active() const { return why.empty(); }
    std::string why;

private:
    std::filesystem::path folder;

    static bool commaInEffect() {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        return std::string(text) == "2,5";
    }
    // setlocale, as a host calls it (std::locale(name) would leak glibc's copy of
    // LOCPATH, which the sanitized build reports).
    static bool use(const char* name) {
        if (std::setlocale(LC_ALL, name) && commaInEffect()) return true;
        std::setlocale(LC_ALL, "C");
        return false;
    }
    bool compile() {
        std::error_code ec;
        const auto base = std::filesystem::temp_directory_path(ec);
        if (ec) return false;
        std::string buffer = (base / "tolvex-locale-XXXXXX").string();
        if (!mkdtemp(buffer.data())) return false;
        folder = buffer;
        const auto source = folder / "comma.src";
        std::ofstream out(source);
        for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES"})
            out << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
        out << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        out.close();
        // Run without a shell; warnings about categories left out make the exit
        // code non-zero, so whether the locale loads afterwards is what counts.
        const std::string input = source.string(), output = (folder / "comma").string();
        const char* argv[] = {"localedef",      "-c",           "-i",   input.c_str(), "-f",
                              "ANSI_X3.4-1968", output.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawnp(&child, "localedef", &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) return false;
        int status = 0;
        waitpid(child, &status, 0);
        setenv("LOCPATH", folder.c_str(), 1);
        return true;
    }
};
