#include "app/helpers.h"
#include "pm/shell.h"

BOOL Exists(PCSZ path_or_id) {
  // The object handle is only a yes or no here; nothing keeps it.
  return WinQueryObject(path_or_id) != NULLHANDLE ? TRUE : FALSE;
}
