#pragma once
// The picture of a flight: altitude, inertial speed, thrust acceleration and
// dynamic pressure against time, a line per run, the separations marked.
// Its data come from a trajectory CSV of `fly --csv` or from the four data
// files of a dialogue session (with the session's output file for the
// events); gnuplot draws it from a script.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "io/files.hpp"
#include "io/text_out.hpp"

namespace ascent {

struct PlotPoint {
    double t;       // [s]
    double h_km;    // altitude
    double v_kmps;  // inertial speed
    double a_mps2;  // thrust acceleration
    double q_kpa;   // dynamic pressure
    // Of a trajectory whose CSV has the columns; NaN otherwise.
    double throttle = std::nan("");
    double attitude_deg = std::nan("");
};

struct PlotEvent {
    double t;  // [s]
    std::string label;
};

struct PlotRun {
    std::string name;        // the legend's, when set: the file of one of several trajectories
    double turn_time_s = 0;  // [s] as answered; 0 when not known
    double maxa_deg = 0;     // [deg] as answered, when has_maxa
    bool has_maxa = false;
    std::vector<PlotPoint> points;
    bool has_throttle = false, has_attitude = false;  // the CSV's throttle and attitude_deg columns
    std::vector<PlotEvent> events;
};

// Whether an event message is a staging event, marked in the picture.
bool is_staging_event(const std::string& text);

// Every run is drawn forward in time: a step back and the step it undoes
// (which overshot an event) are left out.

// A trajectory CSV: one run, its step backs marked by their kind. Throws
// IoError.
std::vector<PlotRun> runs_from_csv(Files& files, const std::string& name);

// speed.dat, height.dat, accel.dat and dynpres.dat in `folder`: a run
// starts where the time falls back to the start of the run before; within
// a run, a row whose time is before the previous row's is a step back.
// Throws IoError.
std::vector<PlotRun> runs_from_data_files(Files& files, const std::string& folder);

// The events and answers of each run from the dialogue's output file: runs
// without rows are skipped, as they leave none in the data files. Throws
// IoError, and IoError(invalid_numeric_format) when the runs do not match.
void add_session(std::vector<PlotRun>& runs, Files& files, const std::string& name);

struct PlotLook {
    std::string out;        // the picture's file; empty: gnuplot's standard output
    bool svg = false;       // else PNG
    int width = 1200, height = 900;  // [pixels]
    std::string title;
    // A study's picture in place of the flight's, when set.
    std::function<void(TextOut&, const PlotLook&)> script = nullptr;
};

// The terminal and output lines every picture starts with.
void write_gnuplot_terminal(TextOut& script, const PlotLook& look);
// Text for a single-quoted gnuplot string.
std::string gnuplot_quoted(const std::string& text);
// What a picture's name asks for: a name ending in .png or .svg, in any
// case; none for any other, which gnuplot would not write as its name says.
enum class PictureFormat { none, png, svg };
PictureFormat picture_format(const std::string& name);

// "WIDTHxHEIGHT", each from 100 to 10000 pixels.
bool parse_size(const std::string& text, int& width, int& height);

// The gnuplot script of the picture, lines ending in LF as gnuplot reads them.
void write_gnuplot_script(TextOut& script, const std::vector<PlotRun>& runs, const PlotLook& look);

}  // namespace ascent
