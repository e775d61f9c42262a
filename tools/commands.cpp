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
        {"serial", "NAME PREFIX VALUE", "print the number of the PREFIX entry holding VALUE (0 when none)",
         serialCommand},
        {"next", "NAME PREFIX", "print the first free number of the PREFIX list", nextCommand},
        {"append", "NAME PREFIX VALUE", "write VALUE under the first free number of the PREFIX list",
         appendCommand},
        {"remove-serial", "NAME PREFIX VALUE",
         "remove the PREFIX entry holding VALUE; the last one takes its place", removeSerialCommand},
        {"remove-all", "NAME PREFIX", "remove every entry whose key contains PREFIX", removeAllCommand},
        {"lines", "NAME", "print the number of lines", linesCommand},
        {"line", "NAME N", "print the entry on line N as key=value (nothing when it holds none)",
         lineCommand},
        {"create", "NAME", "create the databank, or mark an existing one as existing", createCommand},
        {"delete", "NAME", "delete the databank (only mark it when its \"Unreal delete\" is YES)",
         deleteCommand},
    };
    return table;
}

} // namespace tools
