#include "engine/file_actions.h"

#include "engine/request_failure.h"
#include "platform/failure.h"
#include "protocol/return_databank.h"

namespace engine {

namespace {

// A name beside location that listings do not show (hidden) and no user file is likely to have.
std::string hiddenSibling(const NodeLocation& location, const std::string& purpose)
{
    return (location.windowsPath.parent() / ("." + location.path.fileName() + "." + purpose)).text();
}

std::string ordering(std::int64_t a, std::int64_t b)
{
    if (a == b)
        return "the same";
    return a > b ? "the first is newer" : "the first is older";
}

RequestFailure targetExists(const NodeLocation& target)
{
    return RequestFailure("the target " + describe(target) + " exists; nothing was changed");
}

} // namespace

std::string describe(const NodeLocation& location)
{
    return nodePathText(location.path) + " on " + location.node;
}

FileActions::FileActions(platform::Services services) : m_services(services) {}

platform::FileStat FileActions::requireFile(const NodeLocation& file)
{
    if (m_services.files.isDirectory(file.windowsPath.text()))
        throw RequestFailure(describe(file) + " is a directory; only files are handled");
    try {
        return m_services.files.stat(file.windowsPath.text());
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::NotFound)
            throw RequestFailure("the file " + describe(file) + " does not exist");
        throw;
    }
}

void FileActions::requireTargetPlace(const NodeLocation& target)
{
    if (target.path.isRoot() || m_services.files.isDirectory(target.windowsPath.text()))
        throw RequestFailure("the target " + describe(target) + " is a directory, not a file name");
    if (!m_services.files.isDirectory(target.windowsPath.parent().text()))
        throw RequestFailure("the directory of " + describe(target) + " does not exist");
}

void FileActions::moveIntoPlace(const std::string& from, const NodeLocation& to, Replace replace)
{
    if (replace == Replace::Allowed) {
        m_services.files.replace(from, to.windowsPath.text());
        return;
    }
    try {
        m_services.files.rename(from, to.windowsPath.text());
    } catch (const platform::Failure& failure) {
        if (failure.kind() == platform::FailureKind::AlreadyExists)
            throw targetExists(to);
        throw;
    }
}

void FileActions::copy(const NodeLocation& from, const NodeLocation& to, Replace replace)
{
    const platform::FileStat source = requireFile(from);
    requireTargetPlace(to);
    if (replace == Replace::Never && m_services.files.ordinaryFileStat(to.windowsPath.text()))
        throw targetExists(to); // early, before a long copy; the final move still decides
    const std::string partial = hiddenSibling(to, "mox-part");
    try {
        m_services.files.copy(from.windowsPath.text(), partial);
        m_services.files.setModifiedTime(partial, source.modifiedSeconds, source.modifiedNanoseconds);
        moveIntoPlace(partial, to, replace);
    } catch (...) {
        try {
            m_services.files.remove(partial);
        } catch (const platform::Failure&) {
            // Nothing was left behind, or the first failure says why.
        }
        throw;
    }
}

void FileActions::rename(const NodeLocation& from, const NodeLocation& to, Replace replace)
{
    requireFile(from);
    requireTargetPlace(to);
    if (from.realHostPath != to.realHostPath)
        moveIntoPlace(from.windowsPath.text(), to, replace);
    else if (from.path.fileName() != to.requested.fileName())
        m_services.files.rename(from.windowsPath.text(),
                                (to.windowsPath.parent() / to.requested.fileName()).text()); // new case only
}

void FileActions::remove(const NodeLocation& file)
{
    requireFile(file);
    m_services.files.remove(file.windowsPath.text());
}

std::string FileActions::compare(const NodeLocation& a, const NodeLocation& b)
{
    const platform::FileStat first = requireFile(a);
    const platform::FileStat second = requireFile(b);
    const bool sameSize = first.length == second.length;
    const bool sameBytes =
        sameSize && m_services.files.sameContents(a.windowsPath.text(), b.windowsPath.text());
    return "Compared " + describe(a) + " with " + describe(b) + ": sizes " + std::to_string(first.length) +
           " and " + std::to_string(second.length) + " bytes (" + (sameSize ? "the same" : "different") +
           "); modified " + protocol::dateTimeStamp(first.modifiedSeconds) + " and " +
           protocol::dateTimeStamp(second.modifiedSeconds) + " (" +
           ordering(first.modifiedSeconds, second.modifiedSeconds) + "); contents " +
           (sameBytes ? "the same." : "different.");
}

} // namespace engine
