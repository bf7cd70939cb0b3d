#include "console/runtime.h"
#include "editor/session.h"

namespace {

Session session;

}  // namespace

int main() {
    startRuntime();
    runSession(session);
}
