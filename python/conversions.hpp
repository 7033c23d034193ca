// What the commands build, as Python objects: texts, JSON documents as
// json.loads makes them, and columns as NumPy arrays.
#pragma once

#include <pybind11/numpy.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine.hpp"

namespace ascent::python {

// UTF-8 decoded, a byte that is none of it replaced.
py::str text(std::string_view s);

// The Python objects json.loads makes of the document's text.
py::object to_python(const nlohmann::ordered_json& j);

// Column k of the trajectory's block as an array that shares the block:
// no copy.
py::array_t<double> take_column(const Trajectory& t, std::size_t k);

// A vector's numbers as an array that owns them: no copy.
template <class T>
py::array_t<T> take(std::vector<T>&& v) {
    auto* held = new std::vector<T>(std::move(v));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({held->size()}, {sizeof(T)}, held->data(), owner);
}

// Texts as a NumPy array of str (fixed width, UCS-4), UTF-8 decoded. A
// row the same as the one before (a kind, a phase) is copied, not decoded.
template <class Get>
py::array text_column(std::size_t n, Get get) {
    std::vector<std::string_view> texts(n);
    std::size_t width = 1;
    for (std::size_t i = 0; i < n; ++i) width = std::max(width, (texts[i] = get(i)).size());
    py::array a(py::dtype::from_args(py::str("<U" + std::to_string(width))), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
    auto* out = static_cast<char32_t*>(a.mutable_data());
    auto same = [&](std::size_t i, std::size_t j) {
        return texts[i].data() == texts[j].data() && texts[i].size() == texts[j].size();
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view s = texts[i];
        char32_t* c = out + i * width;
        char32_t* const end = c + width;
        if (i > 0 && same(i, i - 1)) {
            // A run of rows the same as the one before, filled by doubling copies.
            std::size_t j = i;
            while (j < n && same(j, i - 1)) ++j;
            for (std::size_t done = i; done < j;) {
                const std::size_t k = std::min(done - (i - 1), j - done);
                std::copy(out + (i - 1) * width, out + (i - 1 + k) * width, out + done * width);
                done += k;
            }
            i = j - 1;
            continue;
        }
        for (std::size_t k = 0; k < s.size();) {
            const unsigned char b = static_cast<unsigned char>(s[k]);
            if (b < 0x80) {
                *c++ = b;
                ++k;
                continue;
            }
            const int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
            char32_t u = extra == 1 ? b & 0x1f : extra == 2 ? b & 0x0f : b & 0x07;
            bool ok = extra > 0 && k + static_cast<std::size_t>(extra) < s.size();
            for (int e = 1; ok && e <= extra; ++e) {
                const unsigned char next = static_cast<unsigned char>(s[k + static_cast<std::size_t>(e)]);
                ok = (next >> 6) == 2;
                u = (u << 6) | (next & 0x3f);
            }
            *c++ = ok ? u : 0xfffd;
            k += ok ? static_cast<std::size_t>(extra) + 1 : 1;
        }
        std::fill(c, end, U'\0');
    }
    return a;
}

// A name the engine keeps as a pointer to its text, measured once a run of
// rows that share it.
struct NameView {
    const char* last = nullptr;
    std::string_view view;
    std::string_view operator()(const char* p) {
        if (p != last) view = last = p;
        return view;
    }
};

// Texts that are mostly empty (the events after the rows, the reasons of
// the runs abandoned) as an array of str objects: one empty str for all the
// empty ones, and one object for a text the row before has too.
template <class Get>
py::array sparse_text_column(std::size_t n, Get get) {
    py::array a(py::dtype::from_args(py::str("O")), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
    auto** out = static_cast<PyObject**>(a.mutable_data());
    const py::str empty("");
    py::object last = empty;
    std::string_view last_text;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view t = get(i);
        if (t.empty()) {
            out[i] = empty.inc_ref().ptr();
            continue;
        }
        if (t != last_text) {
            last = text(t);
            last_text = t;
        }
        out[i] = last.inc_ref().ptr();
    }
    return a;
}

template <class T, class Get>
py::array_t<T> number_column(std::size_t n, Get get) {
    py::array_t<T> a(n);
    T* out = a.mutable_data();
    for (std::size_t i = 0; i < n; ++i) out[i] = get(i);
    return a;
}

inline constexpr double empty_field = __builtin_nan("");

}  // namespace ascent::python
