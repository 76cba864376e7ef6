#pragma once
// The environments of the programs Lumoset starts. A password that came to Lumoset through its
// environment (LUMOSET_REMOTE_PASSWORD, and every LUMOSET_REMOTE_ variable with it) goes to one
// program only: a shared instance's supervisor, and to it only where the secret store cannot
// give it that password. A browser never gets one: it runs pages and programs of others, and
// those read its environment.
#include <string>
#include <vector>

namespace lumoset {

// The prefix of the variables that may carry a password.
inline constexpr char kRemoteSecretPrefix[] = "LUMOSET_REMOTE_";
inline constexpr char kRemotePasswordVariable[] = "LUMOSET_REMOTE_PASSWORD";

// Lumoset's environment less every LUMOSET_REMOTE_ variable: what a browser starts with.
std::vector<std::string> browserEnvironment();

// A supervisor's environment: a browser's, and LUMOSET_REMOTE_PASSWORD as Lumoset has it when
// passwordFromEnvironment (the secret store had none for the workspace).
std::vector<std::string> supervisorEnvironment(bool passwordFromEnvironment);

}  // namespace lumoset
