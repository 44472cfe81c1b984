// What the sources of the item module share; nothing outside it includes this.
#pragma once

// The text of an item.msg entry, or NULL when it lacks one.
char* item_message_text(int number);

struct ItemProto;
struct Object;
// The prototype record of an item, or NULL for anything else.
ItemProto* item_proto_of(const Object* item);
