#include "instances/hooks.h"

namespace lumoset {

const InstanceHooks& hooksOf(const Session& session) {
  static const InstanceHooks none{};
  return session.hooks ? *session.hooks : none;
}

}  // namespace lumoset
