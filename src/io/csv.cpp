/*
 * Writes rows of comma-separated fields and reads them back as records. On the writing side every
 * field first goes through separate(), and end_row() must close each row so that the next starts
 * without a comma. On the reading side next() pulls single characters through get(), which refills
 * a block buffer and counts lines for the errors.
 */
#include "io/csv.hpp"

#include "io/signals.hpp"

namespace ascent {

void CsvWriter::separate() {
    if (!first_) out_.byte(',');
    first_ = false;
}

CsvWriter& CsvWriter::field(std::string_view text) {
    separate();
    // Quotes inside a quoted field are doubled: a"b goes out as "a""b".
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

CsvWriter& CsvWriter::plain(std::string_view text) {
    separate();
    out_.text(text);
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

bool CsvReader::next(std::vector<std::string>& fields, std::size_t max_fields) {
    fields.clear();
    // Taken before the first character, since quoted line breaks move line_ on within a record.
    start_ = line_;
    int c = get();
    if (c < 0) return false;
    std::string field;
    for (;;) {
        // A quote opens a quoted field only as its first character; later in an unquoted field it
        // is kept as text.
        if (c == '"' && field.empty()) {
            for (;;) {
                c = get();
                if (c < 0) throw error(start_, "a quote is not closed");
                if (field.size() > max_field) throw error(start_, "a field is too long");
                if (c == '"') {
                    // A second quote stands for one literal quote; otherwise c already holds the
                    // character after the closing quote, which the checks below judge.
                    c = get();
                    if (c != '"') break;
                }
                field.push_back(static_cast<char>(c));
            }
        } else {
            while (c >= 0 && c != ',' && c != '\r' && c != '\n') {
                if (field.size() > max_field) throw error(start_, "a field is too long");
                field.push_back(static_cast<char>(c));
                c = get();
            }
        }
        fields.push_back(std::move(field));
        field.clear();
        if (fields.size() > max_fields) throw error(start_, "more than " + std::to_string(max_fields) + " fields");
        if (c == ',') {
            // After a comma another field always follows, so "a," yields two fields, the last one
            // empty.
            c = get();
            continue;
        }
        if (c == '\r') c = get();
        if (c == '\n') return true;
        // The writer ends every record with CR LF: one without is a file cut short.
        if (c < 0) throw error(start_, "the last record has no line end: the file is cut short");
        throw error(start_, "text after a closing quote");
    }
}

IoError CsvReader::error(long line, const std::string& why) const {
    return data_error(name_ + " line " + std::to_string(line) + ": " + why);
}

int CsvReader::get() {
    if (pos_ == len_) {
        check_interrupt();
        len_ = in_.read(buf_.get(), capacity);
        pos_ = 0;
        if (len_ == 0) return -1;
    }
    // Through unsigned char, so that byte 0xff is not mistaken for the -1 of the end.
    const int c = static_cast<unsigned char>(buf_[pos_++]);
    if (c == '\n') ++line_;
    return c;
}

}  // namespace ascent
