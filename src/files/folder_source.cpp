/*
 * Holds the single published folder_source pointer; publishing null withdraws it, and readers get
 * whatever was published last.
 */
#include "files/folder_source.h"

namespace corvasta {
namespace {
folder_source* published = nullptr;
}  // namespace

folder_source* the_folder_source() { return published; }
void publish_folder_source(folder_source* source) { published = source; }

}  // namespace corvasta
