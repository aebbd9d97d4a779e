// Making a locale usable for real: the installed one, or one compiled by
// localedef into a temporary folder that LOCPATH names.
#include "GeneratedLocale.h"

#include <locale.h>
#include <sys/wait.h>

#include <cstdlib>

namespace {

// Asks newlocale for every category of `name` and frees the result at once, so true only means the
// C library can find and load it, under LOCPATH when that is set.
bool loads(const std::string& name) {
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    freelocale(locale);
    return true;
}

}  // namespace

GeneratedLocale::GeneratedLocale(std::string name, const std::string& source,
                                 const std::string& charmap)
    : name_(std::move(name)) {
    // An installed locale needs no folder, so folder_ stays null and UseInEnvironment later sets
    // only LC_ALL.
    if (loads(name_)) return;
    folder_ = std::make_unique<TempFolder>();
    const std::string command = "localedef -i '" + source + "' -f '" + charmap + "' '" +
                                (folder_->Path() / name_).string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system gives -1 when no shell could run; otherwise the status counts as success only on
    // a normal exit with code 0.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why_ = "the machine cannot make the locale " + name_ + ": localedef -i " + source + " -f " +
               charmap + " failed (it needs the package locales)";
        return;
    }
    // LOCPATH is set just for the check that follows and taken away after it.
    setenv("LOCPATH", folder_->Path().c_str(), 1);
    if (!loads(name_)) why_ = "the locale " + name_ + " was made but does not load";
    unsetenv("LOCPATH");
}

void GeneratedLocale::UseInEnvironment() const {
    // The folder is kept by folder_ for the object's life, so LOCPATH stays valid while the object
    // lives.
    if (folder_) setenv("LOCPATH", folder_->Path().c_str(), 1);
    setenv("LC_ALL", name_.c_str(), 1);
}
