/*
 * Pairs a file's stamp with whether its times have settled.
 */
#include "databank/file_stamp.h"

namespace databank {

TakenStamp takeStamp(platform::FileSystem& files, const platform::FileStat& stat)
{
    return {FileStamp{stat}, files.timesSettled(stat)};
}

} // namespace databank
