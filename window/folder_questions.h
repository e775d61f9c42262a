#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/job_requests.h"
#include "window/local_files.h"

namespace window {

class Dialogs;

// Whether an entry of that name stands in the folder already.
using NameTaken = std::function<bool(const std::string&)>;

// Why name cannot be a new folder's name, in words; empty when it can.
std::string newFolderNameProblem(const std::string& name, const NameTaken& taken);

// Whether name is one of names, regardless of case, as a drive's names are compared.
bool amongNames(const std::vector<std::string>& names, const std::string& name);

// Asks for a new folder's name. A name newFolderNameProblem refuses is refused in a message box,
// and nothing is given, as for a question cancelled.
std::optional<std::string> askNewFolderName(Dialogs& dialogs, const NameTaken& taken);

// Asks before sources in folder are deleted: what is deleted, where ("C:\d\x on node-a" when node
// is given), and for folders what they hold when contents tells it, or that it cannot be told. Enter
// answers No. True only on the answer Yes.
bool confirmedDelete(Dialogs& dialogs, const std::string& folder, const SourceEntries& sources,
                     const std::optional<std::string>& node, const std::optional<FolderContents>& contents);

} // namespace window
