#pragma once
// The outputs of a session: the table and messages on the console or in a
// named output file, with the four data files beside a named file.

#include <memory>
#include <string>

#include "formats/dialogue_text.hpp"
#include "io/charset.hpp"
#include "io/files.hpp"
#include "io/text_out.hpp"

namespace ascent {

// Throws IoError 5 when `name` is one of the program's own files: the
// profile, s1.dat, the data files or const_n.pas, or the vehicle file the
// run was read from.
void refuse_own_file(Files& files, const std::string& name, const std::string& profile,
                     const std::string& vehicle_file = {});

class Session {
public:
    // `con` is the console; `profile` the name the thrust profile was read
    // from; `charsets` those of the signs on the console and in the file.
    Session(Files& files, TextOut& con, std::string profile, Charsets charsets = {}, std::string vehicle_file = {})
        : files_(files), con_(con), profile_(std::move(profile)), vehicle_file_(std::move(vehicle_file)), charsets_(charsets) {}

    // Sends the table to `outname` and opens the data files; an empty name
    // keeps everything on the console. Refuses the program's own files
    // before anything is created.
    void open(const std::string& outname);
    // Throws IoError when `name` is the profile, a data file, const_n.pas or the vehicle file.
    void refuse_own_file(const std::string& name) const;
    // Points the dialogue's text at the streams and the special characters.
    void attach();
    // The dialogue's text, the runs' subscriber.
    DialogueText& text() { return text_; }
    const DialogueText& text() const { return text_; }
    void write_header() { text_.header(); }
    bool to_file() const { return file_ != nullptr; }
    // Writes out what is buffered in the table and the data files, when
    // they are not the console.
    void flush_files();

    void close();
    // On the failure path: writes out what is buffered, never throws.
    void flush_quietly() noexcept;

private:
    Files& files_;
    TextOut& con_;
    std::string profile_;
    std::string vehicle_file_;
    Charsets charsets_;
    std::unique_ptr<TextOut> file_, speed_, height_, accel_, dynpres_;
    DialogueText text_;
};

}  // namespace ascent
