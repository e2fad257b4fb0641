#pragma once
// The idle poll's look at the own inbox: whether anything landed since the last drain. Every drain
// leaves the inbox empty and only its owner ever makes it shorter, so a record that lands shows as
// an inbox that is not empty. The look must see another workstation's write: a network client
// answers a look by name (stat) from its attribute cache, for up to a minute on NFS, ten seconds on
// a Windows SMB client, one on cifs. So where the folder lies on a network file system, the look
// reads the inbox's first bytes through a descriptor kept open for it, with the client's cache
// bypassed (O_DIRECT): one request to the server, and the floor of what an idle copy costs. On a
// local disk, one stat. On Windows every look at a stamp opens the file, and an SMB open asks the
// server.
#include <cstdint>
#include <optional>
#include <string>

namespace xuma::store {

class InboxLook {
public:
    // `local`: whether a stat tells the truth there; none to find out from the path's folder.
    explicit InboxLook(std::string path, std::optional<bool> local = std::nullopt);
    ~InboxLook();
    InboxLook(const InboxLook&) = delete;
    InboxLook& operator=(const InboxLook&) = delete;

    // True when the inbox holds something, or cannot be looked at: the drain then finds out what.
    bool worthDraining();

private:
    bool readFirstBytes(bool& something);
    bool openedLook();
    void closeKept();

    std::string path_;
    bool local_;
    bool direct_ = true;       // false once the system refused a read past its cache here
    std::intptr_t kept_ = -1;  // the descriptor the looks read through, opened at the first look
    int looksOnKept_ = 0;
};

}  // namespace xuma::store
