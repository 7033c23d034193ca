/*
 * Owns the output streams of one dialogue session: the console, and with an output name the table
 * file and four data files. open comes first, then attach hands the streams to a FlightState, then
 * write_header prints through that state; close ends the session, and flush_quietly serves the
 * failure path. The file streams are null until open creates them, and the other methods rely on
 * that.
 */
#include "front/session.hpp"

#include "io/failure.hpp"

namespace ascent {

namespace {

std::unique_ptr<TextOut> create_stream(Files& files, const std::string& name) {
    return std::make_unique<TextOut>(files.create(name));
}

}  // namespace

void Session::refuse_own_file(const std::string& name) const {
    // The namespace is needed: the member's own name hides the free function.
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
    // Without a name nothing is created, and the table goes to the console.
    if (outname.empty()) return;
    // Refused before the first create, so a bad name costs no existing file. The table must not
    // share a name with the four streams made below.
    refuse_own_file(outname);
    file_ = create_stream(files_, outname);
    speed_ = create_stream(files_, "speed.dat");
    height_ = create_stream(files_, "height.dat");
    accel_ = create_stream(files_, "accel.dat");
    dynpres_ = create_stream(files_, "dynpres.dat");
}

// Call it after open, since it copies the pointers as they are now. The state owns none of them
// and must not be used once the session is gone.
void Session::attach(FlightState& s) const {
    s.to_file = to_file();
    s.out = to_file() ? file_.get() : &con_;
    // Null for a run without an output file, so the state's users must test these four.
    s.speed_file = speed_.get();
    s.height_file = height_.get();
    s.accel_file = accel_.get();
    s.dynpres_file = dynpres_.get();
    s.files = &files_;
    // The signs follow the place the table goes to: a file and the console may use different
    // bytes.
    s.signs = signs_in(to_file() ? charsets_.file : charsets_.console);
}

// Needs a state that attach has filled, for it writes through s.out and s.signs. The first
// end_line closes whatever line was open.
void Session::write_header(FlightState& s) const {
    s.out->end_line();
    s.out->text("   t      a     vi     h0       r0      alpha  beta  theta     Pq").text("     m0+Me").end_line();
    s.out->text("  sec    m/s")
        .text(s.signs.squared)
        .text("  m/s   metres   metres     deg    deg   deg      Pa")
        .text("       kg")
        .end_line();
    // Rules off 77 columns, 67 for the main part and 10 for the mass column, split like the
    // headings above.
    s.out->text(std::string(67, '-')).text(std::string(10, '-')).end_line();
}

// The table file and the console are closed before the data files; streams that were never opened
// are skipped.
void Session::close() {
    if (file_) file_->close();
    con_.close();
    for (TextOut* t : {speed_.get(), height_.get(), accel_.get(), dynpres_.get()})
        if (t != nullptr) t->close();
}

void Session::flush_quietly() noexcept {
    // The console goes last, after the files, and stands in the list without a test of its own
    // because it always exists.
    for (TextOut* t : {file_.get(), speed_.get(), height_.get(), accel_.get(), dynpres_.get(), &con_})
        if (t != nullptr) t->flush_quietly();
}

}  // namespace ascent
