#pragma once
// A meteo session or hardware set that owns a configuration tree and table
// options. The options system only keeps it, weakly, as the owner's identity
// and hands it back to its users; it never calls into it.
namespace kvOptions {

class configurationOwner {
public:
    virtual ~configurationOwner() = default;
};

} // namespace kvOptions
