/*
 * Runs the interactive session from the first question to the exit status. run_program wires
 * input, console and files into one heap-allocated FlightState, then calls setup, run_loop and
 * close_outputs in that order. setup asks for the output name, opens the streams and writes the
 * table header; run_loop takes one turn time per pass and flies a mission for each one it accepts.
 * The state holds raw pointers to streams that run_program owns, so it must not be used after
 * them. Errors and interrupts leave these steps by exception and end in a flush and a status.
 */
#include "frame/program.hpp"

#include "environment/atmosphere.hpp"
#include "frame/dialogue.hpp"
#include "frame/failure.hpp"
#include "phases/phases.hpp"

namespace ascent {

namespace {

// The program's own files: an output file of one of these names would
// truncate the profile before it is read or mix two streams in one file.
constexpr const char* own_files[] = {"s1.dat", "speed.dat", "height.dat", "accel.dat", "dynpres.dat", "const_n.pas"};

struct Streams {
    std::unique_ptr<TextOut> file, speed, height, accel, dynpres;
};

std::unique_ptr<TextOut> create_stream(Files& files, const std::string& name) {
    return std::make_unique<TextOut>(files.create(name));
}

void write_header(FlightState& s) {
    s.out->end_line();
    s.out->text("   t      a     vi     h0       r0      alpha  beta  theta     Pq").text("     m0+Me").end_line();
    s.out->text("  sec    m/s")
        .byte(s.sq_char)
        .text("  m/s   metres   metres     deg    deg   deg      Pa")
        .text("       kg")
        .end_line();
    s.out->text(std::string(67, '-')).text(std::string(10, '-')).end_line();
}

void setup(FlightState& s, Streams& st) {
    s.amax = s.t_amax = s.qmax = s.t_qmax = s.dV_prev = s.turn_time_prev = 0;
    s.outname = ask_line(s, "Enter output filename (return is standard output): ");
    if (!s.outname.empty()) {
        // The test comes before any create, so a refused name leaves the files untouched.
        for (const char* own : own_files)
            if (s.files->same_file(s.outname, own))
                throw IoError(access_denied, "File access denied: " + s.outname + " is the program's own file " + own);
        st.file = create_stream(*s.files, s.outname);
        s.out = st.file.get();
    } else {
        s.out = s.con;
    }
    s.to_file = !s.outname.empty();
    if (s.to_file) {
        s.deg_char = 176;
        s.pm_char = 177;
        s.sq_char = 178;
        st.speed = create_stream(*s.files, "speed.dat");
        st.height = create_stream(*s.files, "height.dat");
        st.accel = create_stream(*s.files, "accel.dat");
        st.dynpres = create_stream(*s.files, "dynpres.dat");
        s.speed_file = st.speed.get();
        s.height_file = st.height.get();
        s.accel_file = st.accel.get();
        s.dynpres_file = st.dynpres.get();
    } else {
        s.deg_char = 248;
        s.pm_char = 241;
        s.sq_char = 253;
    }
    atmos_init(s);
    // The header prints sq_char, so the sign bytes and s.out must be set by now.
    write_header(s);
}

void run_loop(FlightState& s) {
    s.answer = 'y';
    do {
        ask_real(s, "Turn time (s)? ", s.turn_time);
        if (s.turn_time >= 1) {
            // setup leaves turn_time_prev at 0 and a flight needs at least 1, so the first flight
            // clears both values. With turn_time_prev at 5, entering 5 again keeps them and
            // entering 6 clears them.
            if (s.turn_time != s.turn_time_prev) {
                s.maxa_prev = 0;
                s.havg_prev = 0;
            }
            s.turn_time_prev = s.turn_time;
            try {
                fly_mission(s);
            } catch (const RunAbandoned& e) {
                s.out->text(e.what()).end_line();
            }
        } else if (s.turn_time >= 0) {
            s.out->text("Error! Turn time must be greater than one second.").end_line();
        } else {
            s.answer = 'n';
        }
    } while (s.answer == 'y' || s.answer == 'Y');
}

void close_outputs(FlightState& s) {
    // Without an output file s.out is the console itself, so close must bear a second call on the
    // same stream.
    s.out->close();
    s.con->close();
    if (s.to_file)
        for (TextOut* t : {s.speed_file, s.height_file, s.accel_file, s.dynpres_file}) t->close();
}

void flush_everything(FlightState& s) {
    // A failure may strike before setup has set every pointer, hence the null test.
    for (TextOut* t : {s.out, s.speed_file, s.height_file, s.accel_file, s.dynpres_file, s.con})
        if (t != nullptr) t->flush_quietly();
}

}  // namespace

int run_program(std::unique_ptr<Source> input, std::unique_ptr<Sink> console, Sink& err, Files& files) {
    TextIn in(std::move(input));
    TextOut con(std::move(console), 1 << 12);
    Streams streams;
    auto s = std::make_unique<FlightState>();
    s->in = &in;
    s->con = &con;
    s->files = &files;
    try {
        setup(*s, streams);
        run_loop(*s);
        close_outputs(*s);
        return 0;
    } catch (const IoError& e) {
        flush_everything(*s);
        std::string line = "Runtime error " + std::to_string(e.code()) + ": " + e.what() + "\r\n";
        // A failed write of the message is swallowed, so the caller still gets the error's code.
        try {
            err.write(line.data(), line.size());
        } catch (...) {
        }
        return e.code();
    } catch (const Interrupted& i) {
        flush_everything(*s);
        return i.status;
    }
}

}  // namespace ascent
