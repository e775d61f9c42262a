#pragma once

namespace testsupport {

// A TCP socket listening on a free port of 127.0.0.1. The kernel completes the connections it is
// offered whether or not anyone accepts them, so without an accept it plays a machine that takes a
// connection and never says a word. POSIX only, as the tests of the link to remote machines.
class LoopbackListener
{
  public:
    // Throws std::runtime_error when no socket can listen.
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return m_port; }
    int descriptor() const { return m_socket; }

  private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace testsupport
