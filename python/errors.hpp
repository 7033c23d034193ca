// The engine's errors as the module's exceptions.
#pragma once

namespace ascent::python {

// A run-time error raised as ascent.Error with its number, an argument or
// option the command line would refuse as ascent.UsageError, and an
// interrupted run as KeyboardInterrupt.
void register_errors();

}  // namespace ascent::python
