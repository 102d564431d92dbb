#include "engine/run/sync_ahead.h"

#include <errno.h>

#include "engine/run/file_swap.h"
#include "files/system_calls.h"

namespace corvasta {

SyncAhead::Ticket SyncAhead::sync_file(int fd) {
  return helpers_.submit(std::function<int()>([fd] { return system_calls().fsync(fd) == 0 ? 0 : errno; }));
}

SyncAhead::Ticket SyncAhead::sync_folder(const std::wstring& folder) {
  // A name that cannot be converted or stored gives ENOMEM, as any job that throws.
  return helpers_.submit(std::function<int()>([folder] { return corvasta::sync_folder(folder); }));
}

}  // namespace corvasta
