#include "tools/command.h"

namespace tools {

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"get", "NAME KEY", "print the value of KEY and a newline (an empty line when it is missing)",
         getCommand},
        {"set", "NAME KEY VALUE", "write KEY with VALUE; an empty VALUE removes KEY", setCommand},
        {"remove", "NAME KEY", "remove every entry of KEY", removeCommand},
        {"dump", "NAME", "print every entry as key=value, one a line, in file order", dumpCommand},
    };
    return table;
}

} // namespace tools
