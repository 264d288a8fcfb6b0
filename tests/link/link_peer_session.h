// The link peer a link test speaks to: the link-peer program's when VELTECF_LINK_PEER_DIR names
// its control directory (VELTECF_LINK_PEER_PORT its COM port, VELTECF_LINK_PEER_LINK the
// pseudo-terminal a native build maps that port to under the test's root), else natively one
// started in this process on a pseudo-terminal linked as the root's COM port.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_PEER
#include "emulator/link_peer.h"
#include "emulator/peer_control.h"
#include "emulator/pty_port.h"
#endif

namespace link_tests {

class LinkPeerSession {
 public:
  // Finds the program's peer or starts one here. Without either the test is skipped; a peer that
  // does not start here is a fatal failure.
  void Start(const testlib::TempRoot& root) {
    const char* directory = std::getenv("VELTECF_LINK_PEER_DIR");
    const char* port = std::getenv("VELTECF_LINK_PEER_PORT");
    if (directory != nullptr && *directory != '\0') {
      port_ = port != nullptr ? std::atoi(port) : 9;
      controlDirectory_ = directory;
      const char* link = std::getenv("VELTECF_LINK_PEER_LINK");
      if (link != nullptr && *link != '\0') root.LinkComPort(port_, link);
      return;
    }
#if VELTECF_IN_PROCESS_PEER
    std::string error;
    ASSERT_TRUE(pty_.Open(&error)) << error;
    ASSERT_TRUE(pty_.LinkAt(root.HostDirectory() + "/dosdevices/com" + std::to_string(port_), &error))
        << error;
    std::string control = root.HostDirectory() + "/peer-control";
    std::filesystem::create_directories(control);
    peer_.reset(new emulator::LinkPeer(&pty_));
    server_.reset(new emulator::PeerControlServer(peer_.get(), control));
    peer_->Start();
    server_->Start();
    controlDirectory_ = control;
#else
    GTEST_SKIP() << "no link peer: run under the link-peer program (VELTECF_LINK_PEER_DIR unset)";
#endif
  }

  // Stops the peer started here (the program's keeps running).
  void Stop() {
#if VELTECF_IN_PROCESS_PEER
    if (server_) server_->Stop();
    if (peer_) peer_->Stop();
#endif
  }

  int Port() const {
    return port_;
  }
  const std::string& ControlDirectory() const {
    return controlDirectory_;
  }

 private:
  int port_ = 9;
  std::string controlDirectory_;
#if VELTECF_IN_PROCESS_PEER
  emulator::PtyPort pty_;
  std::unique_ptr<emulator::LinkPeer> peer_;
  std::unique_ptr<emulator::PeerControlServer> server_;
#endif
};

}  // namespace link_tests
