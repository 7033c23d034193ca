#include "formats/session.hpp"

#include "io/failure.hpp"

namespace ascent {

namespace {

std::unique_ptr<TextOut> create_stream(Files& files, const std::string& name) {
    return std::make_unique<TextOut>(files.create(name));
}

}  // namespace

void Session::refuse_own_file(const std::string& name) const {
    ascent::refuse_own_file(files_, name, profile_, vehicle_file_);
}

void refuse_own_file(Files& files, const std::string& name, const std::string& profile, const std::string& vehicle_file) {
    // An output file of one of these names would truncate the profile
    // before it is read or mix two streams in one file; s1.dat is the
    // default profile whichever profile this run flies.
    for (const std::string& own :
         {profile, std::string("s1.dat"), std::string("speed.dat"), std::string("height.dat"), std::string("accel.dat"),
          std::string("dynpres.dat"), std::string("const_n.pas")})
        if (files.same_file(name, own))
            throw IoError(access_denied, "File access denied: " + name + " is the program's own file " + own);
    // Read before anything is written, and lost if written over.
    if (!vehicle_file.empty() && files.same_file(name, vehicle_file))
        throw IoError(access_denied, "File access denied: " + name + " is the vehicle file " + vehicle_file);
}

void Session::open(const std::string& outname) {
    if (outname.empty()) return;
    refuse_own_file(outname);
    file_ = create_stream(files_, outname);
    speed_ = create_stream(files_, "speed.dat");
    height_ = create_stream(files_, "height.dat");
    accel_ = create_stream(files_, "accel.dat");
    dynpres_ = create_stream(files_, "dynpres.dat");
}

void Session::attach() {
    text_.to_file = to_file();
    text_.out = to_file() ? file_.get() : &con_;
    text_.data[0] = speed_.get();
    text_.data[1] = height_.get();
    text_.data[2] = accel_.get();
    text_.data[3] = dynpres_.get();
    text_.files = &files_;
    text_.signs = signs_in(to_file() ? charsets_.file : charsets_.console);
}

void Session::flush_files() {
    for (TextOut* t : {file_.get(), speed_.get(), height_.get(), accel_.get(), dynpres_.get()})
        if (t != nullptr) t->flush();
}

void Session::close() {
    if (file_) file_->close();
    con_.close();
    for (TextOut* t : {speed_.get(), height_.get(), accel_.get(), dynpres_.get()})
        if (t != nullptr) t->close();
}

void Session::flush_quietly() noexcept {
    for (TextOut* t : {file_.get(), speed_.get(), height_.get(), accel_.get(), dynpres_.get(), &con_})
        if (t != nullptr) t->flush_quietly();
}

}  // namespace ascent
