#include "operation_support.h"

#include "event_home.h"

namespace lumoset {

Dto cannotAnswer(Context ctx, const char* msg, const Error& error) {
  LogError(ctx, std::string(msg) + ": " + error.text);
  return failure(msg, errorValue(error));
}

Dto listingFailure(Context ctx, const ErrorOf<ListingFailure>& failed) {
  return cannotAnswer(ctx, failed.kind == ListingFailure::DataDirUnusable ? kDataDirUnusable : kListingFailed,
                      failed.error);
}

Dto changeFailure(Context ctx, const ErrorOf<ChangeFailure>& change) {
  switch (change.kind) {
    case ChangeFailure::InvalidName:
      return failure(kInvalidName);
    case ChangeFailure::ReadFailed:
      return cannotAnswer(ctx, kRecordUnreadable, change.error);
    case ChangeFailure::WriteFailed:
      break;
  }
  LogError(ctx, std::string(kSaveFailed) + ": " + change.error.text);
  return failure(kSaveFailed, errorValue(change.error));
}

std::optional<std::string> currentWorkspace() {
  std::string current = appConfCopy().LastWorkspace;
  if (!isValidName(current)) return std::nullopt;
  return current;
}

}  // namespace lumoset
