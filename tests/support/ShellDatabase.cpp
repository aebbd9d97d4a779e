// Making a SQLite file through the sqlite3 shell, with the shell's defaults,
// in a folder that goes with the object.
#include "ShellDatabase.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

void MakeWithShell(const std::string& path, const std::string& sql) {
    const std::string command = "'" ROWDESK_SQLITE3_SHELL "' -bail '" + path + "'";
    FILE* shell = popen(command.c_str(), "w");
    if (shell == nullptr) throw std::runtime_error("cannot start " + command);
    const bool written = std::fwrite(sql.data(), 1, sql.size(), shell) == sql.size();
    const int status = pclose(shell);
    if (!written || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the sqlite3 shell failed on: " + sql);
}

std::string ShellDatabase::Bytes() const {
    std::ifstream file(Path(), std::ios::binary);
    std::stringstream read;
    read << file.rdbuf();
    return read.str();
}
