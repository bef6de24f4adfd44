// An SMTP session whose waits have an end: each after the time-out, the whole conversation after three of them.
#pragma once

#include "support/python.hpp"

namespace kestro::toolbelt {

class Conversation;

// Seconds, counted from now, within which the conversation must end.
std::shared_ptr<Conversation> conversation_for(double timeout);
// Seconds that the next wait may take; a socket time-out once the conversation has used up its time.
double wait_of(const Conversation& conversation);
// A subclass of `smtplib.SMTP` whose every reply is read under the conversation's limits, and stops at 1 MiB.
nb::object session_type(const std::shared_ptr<Conversation>& conversation);

}  // namespace kestro::toolbelt
