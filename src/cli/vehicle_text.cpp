/*
 * Writes the vehicle held by io to the output as a vehicle file, with an opening sentence that
 * depends on whether a name was given, and returns 0 once the output is closed.
 */
#include "app/commands.hpp"
#include "cli/run.hpp"
#include "app/failure_path.hpp"
#include "formats/vehicle_file.hpp"

namespace ascent {

int run_vehicle(const std::string& name, const std::vector<std::pair<std::string, double>>& sigmas, CommandIo& io) {
    TextOut out(std::move(io.out));
    return with_failure_path(io.err, [&] { out.flush_quietly(); }, [&] {
        write_vehicle_file(out, *io.vehicle,
                           name.empty() ? "The vehicle ascent flies unless told otherwise."
                                        : "The vehicle ascent flies with --vehicle " + name + ".",
                           sigmas);
        out.close();
        return 0;
    });
}

}  // namespace ascent
