#pragma once
// The child process ruvemoctl asks the session bus in (program_running.cpp
// says why): `work` runs there with an application object and a connection
// to the session bus (not connected when there is none), and what it
// returns comes back as text. Empty when the child gave no answer within
// timeoutMs (it is then ended).

#include <functional>
#include <string>

class QDBusConnection;

std::string RunInBusChild(const std::function<std::string(QDBusConnection&)>& work, int timeoutMs);
