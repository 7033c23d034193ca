/*
 * Opens the NLopt shared object and fills a table of function pointers by symbol name, so nothing
 * here links against the library.
 */
#include "analysis/nlopt_library.hpp"

#include <dlfcn.h>

#include <string>

#include "io/failure.hpp"

#ifndef ASCENT_NLOPT_SONAME
// An override must be a string literal too, since bind joins it to the text beside it.
#define ASCENT_NLOPT_SONAME "libnlopt.so.0"
#endif

namespace ascent {

namespace {

// F is deduced from the field, so the cast takes the type nlopt.h declares; dlsym itself checks
// only the name.
template <class F>
void bind(void* so, F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(so, name));
    if (f == nullptr) throw IoError(2, std::string(ASCENT_NLOPT_SONAME ": no ") + name);
}

NloptLibrary load() {
    // Kept for the process: the functions are called until it ends.
    void* so = dlopen(ASCENT_NLOPT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (so == nullptr) {
        // Reading dlerror clears it, so it is read once and kept.
        const char* why = dlerror();
        throw IoError(2, std::string("cannot load ") + ASCENT_NLOPT_SONAME + " (Debian: libnlopt0)" +
                             (why != nullptr ? std::string(": ") + why : std::string()));
    }
    NloptLibrary l{};
    bind(so, l.create, "nlopt_create");
    bind(so, l.destroy, "nlopt_destroy");
    bind(so, l.force_stop, "nlopt_force_stop");
    bind(so, l.optimize, "nlopt_optimize");
    bind(so, l.set_initial_step, "nlopt_set_initial_step");
    bind(so, l.set_lower_bounds, "nlopt_set_lower_bounds");
    bind(so, l.set_upper_bounds, "nlopt_set_upper_bounds");
    bind(so, l.set_xtol_abs1, "nlopt_set_xtol_abs1");
    bind(so, l.set_maxeval, "nlopt_set_maxeval");
    bind(so, l.set_max_objective, "nlopt_set_max_objective");
    return l;
}

}  // namespace

const NloptLibrary& nlopt_library() {
    // If load throws, the static stays uninitialised and the next call tries again.
    static const NloptLibrary library = load();
    return library;
}

}  // namespace ascent
