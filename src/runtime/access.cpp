// SPDX-License-Identifier: MIT
// Access: the generic header, the object description and the class check.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/access.h"
#include "runtime/definitions.h"

// The class name and revision are stored as pointers, not copied, so both texts must outlive the
// header. On a null return the record still belongs to the caller, as Access_CreateInstance shows
// by freeing it.
ObjectHeader* Access_NewHeader(void* instance, uint32_t size, const char* className,
                               const char* revision, ClassCreateOp create, ClassCleanOp clean,
                               ClassDestroyOp destroy, ClassToTextOp toText, ClassInitOp init,
                               ClassCompareOp compare, ClassCopyOp copy, ClassDumpOp dump) {
  // Zeroed memory leaves Reserved null, the one slot that no argument fills.
  ObjectHeader* header = static_cast<ObjectHeader*>(std::calloc(1, sizeof(ObjectHeader)));
  if (header == nullptr) return nullptr;
  header->instance = instance;
  header->size = size;
  header->className = className;
  header->revision = revision;
  header->Create = create;
  header->Clean = clean;
  header->Destroy = destroy;
  header->ToText = toText;
  header->Init = init;
  header->Compare = compare;
  header->Copy = copy;
  header->Dump = dump;
  // Without a lock the instance still works, unprotected.
  header->lock = Access_LockNew();
  return header;
}

char* Access_Describe(ObjectHeader* header) {
  // Only the length of this text is used, to size the buffer; the printing call below has its own
  // format.
  static const char kFormat[] = "%s_%s(%z Bytes)at %p\n";
  if (header == nullptr) return Definitions_CopyText("NULL");
  // An absent name or revision becomes empty text, because strlen and %s both need a real string.
  const char* className = header->className != nullptr ? header->className : "";
  const char* revision = header->revision != nullptr ? header->revision : "";
  // The format's length, both texts and 75 characters, and the terminator.
  const size_t size = (sizeof kFormat - 1) + std::strlen(className) + std::strlen(revision) + 75 + 1;
  // For class "List" and revision "1.0" this is 21 + 4 + 3 + 75 + 1 = 104 bytes.
  char* text = static_cast<char*>(std::calloc(size, 1));
  if (text != nullptr) {
    std::snprintf(text, size, "%s_%s(%u Bytes)at %p\n", className, revision,
                  static_cast<unsigned>(header->size), header->instance);
  }
  return text;
}

bool Access_IsInstance(const ObjectHeader* header, const char* className) {
  if (header == nullptr || header->instance == nullptr || className == nullptr) return false;
  // A header carries its class definition's own name, so the pointer nearly always decides (a
  // listing asks this of every listed device).
  return header->className == className || Definitions_Compare(header->className, className, 0) == 0;
}
