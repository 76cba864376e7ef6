// Passwords in the user's Credential Manager: generic credentials (CRED_TYPE_GENERIC) kept on
// this computer for the user (CRED_PERSIST_LOCAL_MACHINE), the password's UTF-8 bytes as the
// blob, the label as the comment, the user as the user name.
//
// The target name is built from the key's four fields so that no two keys make the same one.
// The system compares target names without regard to case, so each field is written in a
// form whose case does not matter: ASCII lower-case letters, digits and "-._~/:" stand as they
// are; every other byte (upper-case letters among them) is "%" and two hex digits, whichever
// case they are read in. The fields are joined by "|", which a written field never holds.
#include <windows.h>

#include <wincred.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/secret_fields.h"
#include "platform/secret_store.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

void appendField(std::string& out, const std::string& field) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
        byte == '~' || byte == '/' || byte == ':') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
}

std::wstring targetOf(const SecretKey& key) {
  std::string target = "Lumoset:";
  appendField(target, key.dataDir);
  target.push_back('|');
  appendField(target, key.workspace);
  target.push_back('|');
  appendField(target, key.url);
  target.push_back('|');
  appendField(target, key.user);
  return win32::widen(target);
}

// A logon session that keeps no credentials (a service's, a network logon) has no store.
Failed<SecretError> failure(const char* op, const SecretKey& key, DWORD code) {
  const SecretFailure kind = code == ERROR_NO_SUCH_LOGON_SESSION ? SecretFailure::NoStore : SecretFailure::Failed;
  return fail(kind, win32::stepError(op, secretLabel(key), code));
}

}  // namespace

Result<void, SecretError> storeSecret(const SecretKey& key, std::string_view password) {
  if (auto bad = secret::unstorable(key, password)) return fail(SecretFailure::Failed, std::move(*bad));
  if (password.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    return fail(SecretFailure::Failed, Error{EINVAL, "secret", secretLabel(key),
                                             "secret: the password is longer than the Credential Manager keeps (" +
                                                 std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE) + " bytes)"});
  }
  std::wstring target = targetOf(key);
  std::wstring comment = win32::widen(secretLabel(key));
  std::wstring user = win32::widen(key.user);
  std::string blob(password);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.Comment = comment.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user.data();
  const BOOL written = ::CredWriteW(&credential, 0);
  const DWORD code = written ? ERROR_SUCCESS : ::GetLastError();
  secret::wipe(blob);
  if (!written) return failure("CredWrite", key, code);
  return {};
}

Result<std::optional<std::string>, SecretError> lookUpSecret(const SecretKey& key) {
  if (auto bad = secret::unstorable(key, {})) return fail(SecretFailure::Failed, std::move(*bad));
  PCREDENTIALW credential = nullptr;
  if (!::CredReadW(targetOf(key).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return failure("CredRead", key, code);
  }
  std::optional<std::string> password(std::in_place, reinterpret_cast<const char*>(credential->CredentialBlob),
                                      credential->CredentialBlobSize);
  ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  ::CredFree(credential);
  return password;
}

Result<bool, SecretError> removeSecret(const SecretKey& key) {
  if (auto bad = secret::unstorable(key, {})) return fail(SecretFailure::Failed, std::move(*bad));
  if (!::CredDeleteW(targetOf(key).c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_NOT_FOUND) return false;
    return failure("CredDelete", key, code);
  }
  return true;
}

}  // namespace lumoset::platform
