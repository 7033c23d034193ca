/*
 * Translates C++ exceptions that leave the module's functions into Python ones. The translator
 * rethrows the pending exception, picks the Python class by its type, and builds an instance from
 * a message and a status.
 */
#include "errors.hpp"

#include <string>

#include "arguments.hpp"
#include "classes.hpp"
#include "conversions.hpp"

namespace ascent::python {

namespace {

// A command's misuse names its option, --turn-time; here it is turn_time.
std::string keyword_named(std::string message) {
    if (message.rfind("--", 0) != 0) return message;
    message.erase(0, 2);
    // Stops at the end of the option's name, so dashes later in the message stay: "--turn-time:
    // a-b" becomes "turn_time: a-b".
    for (char& c : message) {
        if (c == ' ' || c == ':' || c == '=') break;
        if (c == '-') c = '_';
    }
    return message;
}

void raise(const char* type, const std::string& message, int status) {
    const py::object e = module_attr(type)(text(message), status);
    PyErr_SetObject(e.get_type().ptr(), e.ptr());
}

}  // namespace

void register_errors() {
    // An exception caught by none of the clauses leaves the translator, and pybind11 passes it to
    // the next one registered.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const Usage& u) {
            raise("UsageError", u.message, 64);
        } catch (const IoError& e) {
            raise("Error", "Runtime error " + std::to_string(e.code()) + ": " + e.for_commands(), e.code());
        } catch (const Misuse& m) {
            raise("UsageError", keyword_named(m.message), 64);
        } catch (const Interrupted&) {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        }
    });
}

}  // namespace ascent::python
