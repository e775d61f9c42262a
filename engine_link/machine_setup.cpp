/*
 * Checks, loads, saves and removes the node files that describe remote machines, converting
 * between the machine dialog's MachineForm and protocol::MachineNodeFile. Both machineFormProblems
 * and saveMachine start from trimmed(), so the form that is checked is the form that is written.
 * Both locate the node file through nodeFilePath, which reads the location databank on every call.
 * formOf turns a node file that was read back into the dialog's text fields. Saving writes the
 * host keys before the node file, so if writing the keys throws, no node file is written.
 */
#include "engine_link/machine_setup.h"

#include <algorithm>
#include <set>

#include "basics/slash_path.h"
#include "basics/windows_path.h"
#include "databank/data.h"
#include "databank/sibling_file.h"
#include "databank/text.h"
#include "platform/failure.h"
#include "protocol/listable_name.h"
#include "protocol/location.h"
#include "protocol/node_file.h"

namespace engine_link {

namespace {

// Compared with node.size(), so the limit counts bytes, not characters.
constexpr std::size_t LongestNodeName = 255;

bool hasControlCharacter(const std::string& text)
{
    // Counts bytes 0x00 to 0x1F and DEL. The cast keeps bytes of 0x80 and up, which are negative
    // as signed char, from being taken for control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool hasBlankOrControl(const std::string& text)
{
    return hasControlCharacter(text) || text.find(' ') != std::string::npos;
}

// Host names and addresses, IPv6 ones (and their zones) included; nothing a shell, a URL or a
// known-hosts line would read otherwise.
bool isHostText(const std::string& host)
{
    // Every byte must be in the set, so an empty host passes; machineFormProblems tests for
    // emptiness before calling this.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_' || c == ':' || c == '%';
    });
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices on Windows, with any extension.
bool isWindowsDeviceName(const std::string& name)
{
    // Only the part before the first dot is compared, so "nul.txt" and "Com3.log" match; with no
    // dot, find gives npos and substr takes the whole name.
    const std::string base = databank::upperCase(name.substr(0, name.find('.')));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    // Exactly one digit from 1 to 9, so COM0, COM10 and LPT0 do not match.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

MachineForm trimmed(const MachineForm& form)
{
    // The node name is copied untouched, so blanks at its ends survive for addNodeNameProblems to
    // report; the drives are rebuilt below.
    MachineForm clean{form.node,
                      databank::trimBlanks(form.host),
                      databank::trimBlanks(form.port),
                      databank::trimBlanks(form.user),
                      databank::trimBlanks(form.keyFile),
                      {},
                      databank::trimBlanks(form.transfersAtOnce)};
    for (const auto& [letter, directory] : form.drives) {
        // Upper-casing makes "c" and "C" the same drive for the duplicate check and the required-C
        // check.
        std::string cleanLetter = databank::upperCase(databank::trimBlanks(letter));
        std::string cleanDirectory = databank::trimBlanks(directory);
        // A row that is blank in both cells after trimming is dropped; a row with one cell filled
        // is kept, so its missing half is reported.
        if (!cleanLetter.empty() || !cleanDirectory.empty())
            clean.drives.emplace_back(std::move(cleanLetter), std::move(cleanDirectory));
    }
    return clean;
}

// Each check returns at its first problem, running from cheap text tests to reads of the directory
// and the settings. The file-exists check and the local-node check are the only ones that can both
// add a problem.
void addNodeNameProblems(databank::Data& data, const std::string& node, std::vector<std::string>& problems)
{
    const std::string quoted = "\"" + node + "\"";
    // A name of only blanks is reported as missing, not as having blanks at its ends.
    if (databank::trimBlanks(node).empty()) {
        problems.push_back("Give the node a name.");
        return;
    }
    if (node.front() == ' ' || node.back() == ' ') {
        problems.push_back("The node name " + quoted + " begins or ends with a blank.");
        return;
    }
    if (hasControlCharacter(node) || !protocol::isListableName(node)) {
        problems.push_back("The node name " + quoted +
                           " cannot be a file name: it may hold none of \\ / : * ? \" < > |, no control "
                           "character and no \"=\" at its end.");
        return;
    }
    if (node.front() == '.') {
        problems.push_back("The node name " + quoted +
                           " begins with a dot: such a file is hidden and names no node.");
        return;
    }
    // A name that classifyNodeFile sorts as anything but Node is rejected, even when it could be a
    // file name.
    if (protocol::classifyNodeFile(node) != protocol::NodeFileKind::Node) {
        problems.push_back("The name " + quoted +
                           " is kept for a file of the cluster-nodes directory itself.");
        return;
    }
    if (isWindowsDeviceName(node)) {
        problems.push_back("The node name " + quoted +
                           " names a device on Windows and cannot be a file name.");
        return;
    }
    if (node.size() > LongestNodeName) {
        problems.push_back("The node name is too long: at most " + std::to_string(LongestNodeName) +
                           " bytes.");
        return;
    }
    // nodeFilePath throws when no cluster-nodes directory is named, and files.exists may fail too;
    // either becomes a problem and ends the checks.
    try {
        if (data.services().files.exists(nodeFilePath(data, node)))
            problems.push_back("A node named " + quoted + " exists already.");
    } catch (const platform::Failure& failure) {
        problems.push_back(std::string("The cluster-nodes directory cannot be read: ") + failure.what());
        return;
    }
    // Both trimming and case-blind comparison apply, so a configured "Alpha " clashes with a node
    // "alpha".
    try {
        const std::string local = protocol::localDescription(data, protocol::clusterSettings(data));
        if (databank::equalsIgnoringCase(databank::trimBlanks(local), node))
            problems.push_back(quoted + " is the name of this computer's own node.");
    } catch (const platform::Failure&) {
        // Without the settings there is no local node's name to clash with.
    }
}

// Each row is checked on its own, and a missing C: is reported once at the end, also for an empty
// table.
void addDriveProblems(const std::vector<std::pair<std::string, std::string>>& drives,
                      std::vector<std::string>& problems)
{
    std::set<char> seen;
    for (const auto& [letter, directory] : drives) {
        // A letter that is not a single byte A to Z skips the rest of its row's checks and is not
        // recorded as seen. Lower case was already raised by trimmed.
        if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
            problems.push_back("\"" + letter + "\" is no drive letter (A to Z).");
            continue;
        }
        const std::string drive = "drive " + letter + ":";
        // insert's second is false when the letter is already present, so a third C: row reports
        // the duplicate again.
        if (!seen.insert(letter[0]).second)
            problems.push_back("The table gives " + drive + " twice.");
        // Of an empty directory, a control character and a relative path, only the first found is
        // reported.
        if (directory.empty())
            problems.push_back("Give the directory on the machine that serves as " + drive);
        else if (hasControlCharacter(directory))
            problems.push_back("The directory of " + drive + " holds a control character.");
        else if (!basics::RemotePath(directory).isAbsolute())
            problems.push_back("The directory of " + drive + ", \"" + directory +
                               "\", is not absolute: it must begin with /.");
    }
    if (!seen.contains('C'))
        problems.push_back("Give drive C: and its directory on the machine: a node is opened at C:.");
}

} // namespace

// Trims the port itself, so it gives the same answer for a raw form and a trimmed one.
std::optional<int> portOf(const MachineForm& form)
{
    return protocol::portNumber(databank::trimBlanks(form.port));
}

// Every field is checked and every problem collected, in the order name, host, port, user, key
// file, transfers, drives.
std::vector<std::string> machineFormProblems(databank::Data& data, const MachineForm& form, NodeWrite write)
{
    const MachineForm clean = trimmed(form);
    std::vector<std::string> problems;
    // On Replace the name is the existing node's and is not checked.
    if (write == NodeWrite::Add)
        addNodeNameProblems(data, form.node, problems);

    // A leading "-" is tested before the character set, which allows "-" elsewhere in the host.
    if (clean.host.empty())
        problems.push_back("Give the machine's host name or address.");
    else if (clean.host.front() == '-')
        problems.push_back("The host \"" + clean.host + "\" begins with \"-\", which no host name does.");
    else if (!isHostText(clean.host))
        problems.push_back("The host \"" + clean.host +
                           "\" is no host name or address: letters, digits and . - _ : % only.");

    if (!portOf(clean))
        problems.push_back("The port \"" + clean.port + "\" is no port number (1 to 65535).");

    if (clean.user.empty())
        problems.push_back("Give the user to sign in as.");
    else if (clean.user.front() == '-')
        problems.push_back("The user \"" + clean.user + "\" begins with \"-\", which no user name does.");
    else if (hasBlankOrControl(clean.user))
        problems.push_back("The user \"" + clean.user + "\" holds a blank or a control character.");

    // An empty key file is allowed and skips the absolute-path test; a control character is
    // reported instead of relativeness.
    if (hasControlCharacter(clean.keyFile))
        problems.push_back("The key file's path holds a control character.");
    else if (!clean.keyFile.empty() && !basics::HostPath(clean.keyFile).isAbsolute())
        problems.push_back("The key file \"" + clean.keyFile +
                           "\" is no absolute path on this computer: it must begin with /.");

    // Empty means the default and is accepted; otherwise transfersAtOnceNumber must accept the
    // text.
    if (!clean.transfersAtOnce.empty() && !protocol::transfersAtOnceNumber(clean.transfersAtOnce))
        problems.push_back("The number of transfers at once \"" + clean.transfersAtOnce +
                           "\" is no whole number from 1 to " +
                           std::to_string(protocol::MostTransfersAtOnce) + ".");

    addDriveProblems(clean.drives, problems);
    return problems;
}

// Numbers become decimal text and each drive char a one-character string, the shapes that trimmed
// and addDriveProblems read back. The rows follow machine.drives' iteration order.
MachineForm formOf(const std::string& node, const protocol::MachineNodeFile& machine)
{
    MachineForm form{node,
                     machine.host,
                     std::to_string(machine.port),
                     machine.user,
                     machine.keyFile,
                     {},
                     std::to_string(machine.transfersAtOnce)};
    for (const auto& [letter, directory] : machine.drives)
        form.drives.emplace_back(std::string(1, letter), directory);
    return form;
}

std::string nodeFilePath(databank::Data& data, const std::string& node)
{
    const std::string directory = protocol::clusterNodesDirectory(data);
    // An empty setting counts as no directory, so no path is built from the node name alone.
    if (directory.empty())
        throw platform::Failure(platform::FailureKind::NotFound,
                                std::string("The location databank names no cluster-nodes directory (") +
                                    protocol::location_key::ClusterNodes + ")");
    return basics::joinText(directory, node);
}

std::optional<protocol::MachineNodeFile> readMachineNode(databank::Data& data, const std::string& node)
{
    const std::string path = nodeFilePath(data, node);
    // Existence is tested first, so a missing file throws NotFound rather than whatever ReadLines
    // would raise.
    if (!data.services().files.exists(path))
        throw platform::Failure(platform::FailureKind::NotFound, "There is no node file " + path);
    return protocol::readMachineNodeFile(protocol::nodeFileLines(data.ReadLines(path)));
}

void saveMachine(databank::Data& data, const MachineForm& form, const std::vector<HostKey>& keys,
                 const std::string& keptKnownHostsFile, NodeWrite write)
{
    const MachineForm clean = trimmed(form);
    // value_or supplies DefaultSshPort only when the form was not checked; the same holds for the
    // transfers default below.
    const int port = portOf(clean).value_or(protocol::DefaultSshPort);
    platform::Services& services = data.services();
    const std::string path = nodeFilePath(data, form.node);
    // The previous known-hosts path is kept unless new keys are saved below.
    std::string knownHostsFile = keptKnownHostsFile;
    if (!keys.empty()) {
        const std::string file = machinesKnownHostsFile(services);
        saveHostKeys(services, file, clean.host, port, keys);
        // The node file records the known-hosts path converted by drives.toHost, not the path the
        // keys were written to.
        knownHostsFile = services.drives.toHost(file);
    }

    protocol::MachineNodeFile machine{clean.host, port, clean.user, clean.keyFile, knownHostsFile, {}};
    for (const auto& [letter, directory] : clean.drives)
        machine.drives.emplace(letter.front(), directory);
    machine.transfersAtOnce = protocol::transfersAtOnceNumber(clean.transfersAtOnce)
                                  .value_or(protocol::DefaultMachineTransfersAtOnce);
    // Every line, the last included, ends with CR LF.
    std::string bytes;
    for (const std::string& line : protocol::machineNodeFileLines(machine))
        bytes += line + "\r\n";

    databank::SiblingFile file(services.files, services.clock, path);
    file.write(bytes);
    // On Add, a false createDatabank means a file appeared at path after the checks ran; it is
    // thrown as AlreadyExists.
    if (write == NodeWrite::Replace)
        file.replaceDatabank();
    else if (!file.createDatabank())
        throw platform::Failure(platform::FailureKind::AlreadyExists,
                                "A node named \"" + form.node + "\" exists already");
}

// Only the node file is removed; host keys saved for the machine stay in the known-hosts file.
void removeNodeFile(databank::Data& data, const std::string& node)
{
    data.services().files.remove(nodeFilePath(data, node));
}

} // namespace engine_link
