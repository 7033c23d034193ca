/*
 * Renders options as Python keywords, alone or as keyword="value", for the messages of the option
 * checks.
 */
#include "call.hpp"

namespace ascent::python {

const OptionNames keyword_names{
    [](const std::string& option) { return option_keyword(option); },
    [](const std::string& option, const std::string& value) { return option_keyword(option) + "=\"" + value + "\""; },
};

}  // namespace ascent::python
