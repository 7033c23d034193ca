#include "io/csv.hpp"

namespace ascent {

void CsvWriter::separate() {
    if (!first_) out_.byte(',');
    first_ = false;
}

CsvWriter& CsvWriter::field(std::string_view text) {
    separate();
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out_.text(text);
        return *this;
    }
    out_.byte('"');
    for (char c : text) {
        if (c == '"') out_.byte('"');
        out_.byte(static_cast<unsigned char>(c));
    }
    out_.byte('"');
    return *this;
}

CsvWriter& CsvWriter::number(double x) {
    separate();
    out_.shortest(x);
    return *this;
}

CsvWriter& CsvWriter::empty() {
    separate();
    return *this;
}

void CsvWriter::end_row() {
    out_.end_line();
    first_ = true;
}

}  // namespace ascent
