#pragma once

#include <string>

/// The link from a device to the robot's hardware or a simulator of it.
///
/// The interface promises nothing about concurrent use: an implementation
/// shared by several devices says whether it may be called from several
/// threads at once.
class AbstractNetwork {
public:
    AbstractNetwork() = default;
    virtual ~AbstractNetwork() = default;

    /// Opens the link; what that takes is the implementation's.
    virtual void connect() = 0;
    /// Sends a text without waiting for an answer.
    virtual void send(const std::string& message) = 0;
    /// Sends a text and blocks until its answer is known; the empty string
    /// when there is none.
    virtual std::string request(const std::string& message) = 0;
};
