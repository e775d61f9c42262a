#include "engine_link/guarding.h"

#include <algorithm>
#include <vector>

namespace engine_link {

namespace {

// The sinks installed on this thread, the one hearing last.
std::vector<FailureSink*>& sinks()
{
    thread_local std::vector<FailureSink*> installed;
    return installed;
}

} // namespace

FailuresHeardBy::FailuresHeardBy(FailureSink& sink) : m_sink(sink)
{
    sinks().push_back(&m_sink);
}

// Sinks may end in another order than they came (two windows): each takes only itself away.
FailuresHeardBy::~FailuresHeardBy()
{
    auto& installed = sinks();
    const auto found = std::find(installed.rbegin(), installed.rend(), &m_sink);
    if (found != installed.rend())
        installed.erase(std::next(found).base());
}

void tellSkipped(const platform::Failure& failure)
{
    if (!sinks().empty())
        sinks().back()->heard(failure);
}

} // namespace engine_link
