#include "int/nevs.h"

#include <cstdlib>
#include <cstring>

#include "int/intlib.h"
#include "int/intrpret.h"
#include "int/memdbg.h"
#include "plib/debug.h"

namespace {

constexpr const char* kSource = "..\\int\\NEVS";
constexpr int kExitNotInitialised = 99;

NamedEvent* g_events = nullptr;
// Signals received and not yet delivered, over all events.
uint32_t g_anyhits = 0;

int lower_ascii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Over the characters a slot keeps, so that a longer name finds the event it
// was stored under, cut.
bool names_equal(const char* a, const char* b) {
    for (int i = 0; i < kNamedEventNameSize - 1; ++i, ++a, ++b) {
        int ca = lower_ascii(static_cast<unsigned char>(*a));
        int cb = lower_ascii(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
    return true;
}

[[noreturn]] void not_initialised(const char* where) {
    debug_printf("%s(): nevs_initonce() not called!", where);
    std::exit(kExitNotInitialised);
}

// Whether the event has someone to deliver to.
bool has_receiver(const NamedEvent* event) {
    return (event->program != nullptr && event->procedure != 0) || event->handler != nullptr;
}

bool same_receiver(const NamedEvent* event, const NamedEvent* before) {
    return event->used && event->program == before->program &&
           event->procedure == before->procedure && event->handler == before->handler;
}

int add_event(const char* name, Program* program, int procedure, NamedEventHandler handler,
              int type) {
    // Names longer than the field are cut, and always end in a terminator.
    // The copy is taken first: a handler is given its slot's own text and may
    // pass it back.
    char copy[kNamedEventNameSize];
    std::strncpy(copy, name, kNamedEventNameSize - 1);
    copy[kNamedEventNameSize - 1] = 0;
    NamedEvent* event = nevs_find(name);
    if (event == nullptr) event = nevs_alloc();
    if (event == nullptr) return 1;
    event->used = 1;
    std::memcpy(event->name, copy, sizeof copy);
    event->handler = handler;
    event->program = program;
    event->procedure = procedure;
    event->type = type;
    return 0;
}

}  // namespace

void nevs_initonce() {
    intlibRegisterProgramDeleteCallback(nevs_removeprogram);
    if (g_events == nullptr) {
        g_events = static_cast<NamedEvent*>(
            checkedCalloc(kNamedEventCount, sizeof(NamedEvent), kSource, __LINE__));
    }
}

void nevs_close() {
    if (g_events != nullptr) checkedFree(g_events, kSource, __LINE__);
    g_events = nullptr;
    // Hits of a freed table can never be delivered.
    g_anyhits = 0;
}

void nevs_removeprogram(Program* program) {
    if (g_events == nullptr) return;
    for (int i = 0; i < kNamedEventCount; ++i) {
        NamedEvent* event = &g_events[i];
        if (event->used && event->program == program) std::memset(event, 0, sizeof *event);
    }
}

NamedEvent* nevs_find(const char* name) {
    if (g_events == nullptr) not_initialised("nevs_find");
    for (int i = 0; i < kNamedEventCount; ++i) {
        if (g_events[i].used && names_equal(g_events[i].name, name)) return &g_events[i];
    }
    return nullptr;
}

NamedEvent* nevs_alloc() {
    if (g_events == nullptr) not_initialised("nevs_alloc");
    for (int i = 0; i < kNamedEventCount; ++i) {
        if (!g_events[i].used) {
            std::memset(&g_events[i], 0, sizeof g_events[i]);
            return &g_events[i];
        }
    }
    return nullptr;
}

int nevs_addevent(const char* name, Program* program, int procedure, int type) {
    if (program != nullptr && !isProcedureIndexValid(program, procedure)) {
        executionError("Invalid procedure %d given for named event %s", procedure, name);
        return 1;
    }
    return add_event(name, program, procedure, nullptr, type);
}

int nevs_addCevent(const char* name, NamedEventHandler handler, int type) {
    debug_printf("nevs_addCevent( '%s', %p);\n", name, reinterpret_cast<void*>(handler));
    return add_event(name, nullptr, 0, handler, type);
}

int nevs_clearevent(const char* name) {
    debug_printf("nevs_clearevent( '%s');\n", name);
    NamedEvent* event = nevs_find(name);
    if (event == nullptr) return 1;
    std::memset(event, 0, sizeof *event);
    return 0;
}

int nevs_signal(const char* name) {
    NamedEvent* event = nevs_find(name);
    debug_printf("nevs_signal( '%s');\n", name);
    if (event == nullptr) return 1;
    debug_printf("nep: %p,  used = %u, prog = %p, proc = %d\n", static_cast<void*>(event),
                 static_cast<unsigned>(event->used), static_cast<void*>(event->program),
                 event->procedure);
    if (!event->used || !has_receiver(event) || event->busy) return 1;
    ++g_anyhits;
    ++event->hits;
    return 0;
}

void nevs_update() {
    if (g_anyhits == 0 || g_events == nullptr) return;
    debug_printf("nevs_update(): we have anyhits = %u\n", g_anyhits);
    g_anyhits = 0;
    for (int i = 0; i < kNamedEventCount && g_events != nullptr; ++i) {
        NamedEvent* event = &g_events[i];
        if (!event->used || !has_receiver(event) || event->busy || event->hits <= 0) continue;
        event->busy = 1;
        --event->hits;
        g_anyhits += event->hits;
        NamedEvent fired = *event;
        if (event->handler != nullptr) {
            event->handler(event->name);
        } else {
            executeProcedureAsync(event->program, event->procedure);
        }
        // The handler may have closed the table, or cleared the event and
        // reused its slot for another. An event it registered afresh under
        // the same name kept the busy mark, and must not keep it for good.
        if (g_events == nullptr) break;
        event->busy = 0;
        if (!same_receiver(event, &fired)) continue;
        if (event->type == 0) std::memset(event, 0, sizeof *event);
    }
}

int nevs_callevent(const char* name, HostArg* result, const HostArg* args, int count) {
    NamedEvent* event = nevs_find(name);
    if (event == nullptr || !event->used || event->program == nullptr || event->procedure == 0) {
        return 1;
    }
    NamedEvent called = *event;
    executeProcedureWithResult(event->program, event->procedure, result, args, count);
    if (g_events != nullptr && same_receiver(event, &called) && event->type == 0) {
        std::memset(event, 0, sizeof *event);
    }
    return 0;
}
