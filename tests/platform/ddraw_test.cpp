/*
 * Exercises the display calls end to end and compares what they return with what the plat_test
 * hooks say was shown. Most tests follow one path: open a Display, create surfaces and perhaps a
 * palette, write pixels between Lock and Unlock, hand control back or read the clock, then read
 * window pixels or the present count. Display destroys its window but not its interfaces, so the
 * tests release surfaces, palettes and the display object themselves. The clock chosen through a
 * hook outlives a test's objects, so tests that change it put the real clock back at the end.
 */
#include "platform/ddraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/dinput.h"
#include "platform/plat_test.h"

namespace {

LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// A window, the display object at the exclusive level and a display mode.
struct Display {
    HWND window = nullptr;
    DirectDraw* dd = nullptr;

    // The order is fixed: the exclusive level needs a window, and a mode change needs the
    // exclusive level. Failures are recorded with EXPECT because a constructor cannot use the
    // ASSERT macros, which return a value of type void; construction therefore runs on after a
    // failure.
    explicit Display(DWORD width = 640, DWORD height = 480, DWORD bits = 8) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = default_proc;
        wc.lpszClassName = "Display Test";
        // The result is not checked, since every Display asks for the same class name; the window
        // below needs the name to be registered, by this call or an earlier one.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "Display Test", "", WS_POPUP | WS_VISIBLE, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                 nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        EXPECT_EQ(dd->SetDisplayMode(width, height, bits), DD_OK);
    }
    // The display object is left to the test, because several tests assert the exact count that
    // its Release returns.
    ~Display() { DestroyWindow(window); }

    // The caller owns the returned reference. Just one primary surface may exist at a time, so an
    // earlier one has to be released first; on failure the result is null and the test is marked
    // failed.
    DirectDrawSurface* primary() {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        DirectDrawSurface* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }
};

// The array must have room for 256 entries. Entry i becomes (i, i, i), so a pixel holding index
// 128 is expected on the window as 0x808080.
void grey_ramp(PALETTEENTRY* entries) {
    for (int i = 0; i < 256; ++i) entries[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
}

// A grey-ramp palette made and attached to the surface (NULL when that fails).
DirectDrawPalette* show_grey_ramp(Display& d, DirectDrawSurface* s) {
    PALETTEENTRY entries[256];
    grey_ramp(entries);
    DirectDrawPalette* p = nullptr;
    // The short circuit keeps SetPalette from running when no palette was made.
    if (d.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p, nullptr) != DD_OK ||
        s->SetPalette(p) != DD_OK) {
        ADD_FAILURE() << "no grey ramp";
    }
    // The caller holds a reference of its own beside the surface's, and has to release it.
    return p;
}

TEST(DirectDrawMode, DisplayModesNeedTheExclusiveLevelAndKnownDepths) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = default_proc;
    wc.lpszClassName = "W";
    RegisterClassA(&wc);
    HWND w =
        CreateWindowExA(0, "W", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    DirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    // The same mode is accepted further down, so this refusal comes from the missing exclusive
    // level and not from the mode.
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 8), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_INVALIDPARAMS);
    // The exclusive level is refused without the full-screen flag, even with a valid window.
    EXPECT_EQ(dd->SetCooperativeLevel(w, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    // ASSERT rather than EXPECT, because the DD_OK rows of the table depend on this level being
    // set.
    ASSERT_EQ(dd->SetCooperativeLevel(w, 0x11), DD_OK);

    // The order of the rows matters. 320x200 is the last accepted mode and four refused ones
    // follow it, so a screen width of 320 after the loop shows that a refused call leaves the
    // current mode alone.
    struct Case {
        DWORD width, height, bits;
        HRESULT expect;
    } cases[] = {
        {640, 480, 8, DD_OK},
        {640, 480, 16, DD_OK},
        {320, 200, 8, DD_OK},
        {640, 480, 24, DDERR_INVALIDMODE},
        {640, 480, 32, DDERR_INVALIDMODE},
        {0, 480, 8, DDERR_INVALIDMODE},
        {640, 100000, 8, DDERR_INVALIDMODE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dd->SetDisplayMode(c.width, c.height, c.bits), c.expect)
            << c.width << "x" << c.height << "x" << c.bits;
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320) << "the last mode that was accepted";
    // No surface was made here, so this is the last reference and the object goes away together
    // with its mode.
    dd->Release();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640) << "releasing the object restores the mode";
}

TEST(DirectDrawSurface, ThePrimarySurfaceHasTheModesSizeAndComesOnce) {
    Display d(320, 200, 8);
    DirectDrawSurface* s = d.primary();
    ASSERT_NE(s, nullptr);
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(desc.dwWidth, 320u);
    EXPECT_EQ(desc.dwHeight, 200u);
    // The pitch may be larger than the width, which is why rows are addressed through lPitch and
    // never through dwWidth.
    EXPECT_GE(desc.lPitch, 320);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 8u);
    EXPECT_NE(desc.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8, 0u);
    ASSERT_NE(desc.lpSurface, nullptr);
    // The whole surface can be written.
    std::memset(desc.lpSurface, 7, size_t(desc.lPitch) * desc.dwHeight);
    // Locks do not nest: a second Lock is refused while the first is held, and the single Unlock
    // below still ends the first one. The Unlock after that finds nothing locked.
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);

    PlatTestSurface seen;
    ASSERT_EQ(plat_test_primary_surface(&seen), 0);
    EXPECT_EQ(seen.width, 320);
    // The last pixel of the picture: row 199 of 200 and column 319 of 320. It holds 7 only if the
    // fill reached the very end of the surface.
    EXPECT_EQ(seen.pixels[seen.pitch * 199 + 319], 7);

    DDSURFACEDESC again = {};
    again.dwFlags = DDSD_CAPS;
    again.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    DirectDrawSurface* second = nullptr;
    EXPECT_EQ(d.dd->CreateSurface(&again, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
    // Caps that do not name the primary surface are turned away as unsupported, although a primary
    // exists at this point; the caps are judged before the duplicate.
    again.ddsCaps.dwCaps = 0;
    EXPECT_EQ(d.dd->CreateSurface(&again, &second, nullptr), DDERR_UNSUPPORTED);
    EXPECT_EQ(second, nullptr);

    s->Release();
    // With its surface released there is no primary to report, and the hook answers -1.
    EXPECT_EQ(plat_test_primary_surface(&seen), -1);
    // The description still carries caps of 0, so the answer stays the same after the primary has
    // gone.
    EXPECT_EQ(d.dd->CreateSurface(&again, &second, nullptr), DDERR_UNSUPPORTED);
    d.dd->Release();
}

TEST(DirectDrawSurface, ALostSurfaceLocksAgainAfterRestore) {
    Display d;
    DirectDrawSurface* s = d.primary();
    DDSURFACEDESC desc = {};
    // With 0 the first Restore succeeds; with 1, as used below, the first Restore fails and the
    // second succeeds.
    plat_test_lose_primary_surface(0);
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    // Asking again does not clear the loss, and neither did IsLost; the surface stays lost until
    // Restore succeeds.
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST)
        << "lost until restored";
    EXPECT_EQ(s->Restore(), DD_OK);
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // The surface must be unlocked before the next part, so that the loss is the one thing the
    // following Lock can complain about.
    s->Unlock(nullptr);

    plat_test_lose_primary_surface(1);
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_NE(s->Restore(), DD_OK);
    EXPECT_EQ(s->Restore(), DD_OK) << "only one restore fails";
    EXPECT_EQ(s->IsLost(), DD_OK);

    // A mode change takes the surfaces of the old mode with it.
    ASSERT_EQ(d.dd->SetDisplayMode(800, 600, 8), DD_OK);
    // The primary was made for 640x480 and the mode is now 800x600, so it can be neither locked
    // nor restored. Offscreen surfaces differ here: they do come back after a mode change.
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(s->Restore(), DDERR_WRONGMODE);
    s->Release();
    d.dd->Release();
}

TEST(DirectDrawPalette, EntriesStayInsideTheTable) {
    Display d;
    PALETTEENTRY entries[256];
    grey_ramp(entries);
    DirectDrawPalette* p = nullptr;
    // A palette has to be asked for as an 8-bit one; empty caps are refused.
    EXPECT_EQ(d.dd->CreatePalette(0, entries, &p, nullptr), DDERR_UNSUPPORTED);
    ASSERT_EQ(d.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p, nullptr), DD_OK);

    // A range is accepted when first is below 256 and first + count is at most 256. 250 + 6 = 256
    // just fits and 250 + 7 = 257 does not, while first = 256 is refused even for zero entries. In
    // the last row 1 + 0xFFFFFFFF wraps round to 0 in 32 bits, so a check that merely adds the two
    // would let it through.
    struct Case {
        DWORD first, count;
        HRESULT expect;
    } cases[] = {
        {0, 256, DD_OK},
        {255, 1, DD_OK},
        {250, 6, DD_OK},
        {250, 7, DDERR_INVALIDPARAMS},
        {256, 0, DDERR_INVALIDPARAMS},
        {1, 0xFFFFFFFFu, DDERR_INVALIDPARAMS},
    };
    // Sized for the largest accepted count, 256, so the accepted rows stay inside it whether they
    // read or write.
    PALETTEENTRY big[256] = {};
    for (const Case& c : cases) {
        EXPECT_EQ(p->SetEntries(0, c.first, c.count, big), c.expect) << c.first << "+" << c.count;
        EXPECT_EQ(p->GetEntries(0, c.first, c.count, big), c.expect) << c.first << "+" << c.count;
    }
    PALETTEENTRY one = {10, 20, 30, PC_NOCOLLAPSE};
    ASSERT_EQ(p->SetEntries(0, 7, 1, &one), DD_OK);
    // Starts as zeros, so the colours compared below can come from nowhere but GetEntries. The
    // flags byte is not compared.
    PALETTEENTRY back = {};
    ASSERT_EQ(p->GetEntries(0, 7, 1, &back), DD_OK);
    EXPECT_EQ(back.peRed, 10);
    EXPECT_EQ(back.peGreen, 20);
    EXPECT_EQ(back.peBlue, 30);
    p->Release();
    d.dd->Release();
}

TEST(DirectDrawPresent, UnlockShowsThePixelsThroughThePalette) {
    Display d;
    DirectDrawSurface* s = d.primary();
    PALETTEENTRY entries[256];
    grey_ramp(entries);
    // Pure red and nearly pure blue, so that red and blue exchanged on the way to the window would
    // be noticed; the greys of the ramp would hide it.
    entries[5] = {255, 0, 0, 0};
    entries[6] = {0, 0, 252, 0};
    DirectDrawPalette* p = nullptr;
    ASSERT_EQ(d.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p, nullptr), DD_OK);
    ASSERT_EQ(s->SetPalette(p), DD_OK);

    DDSURFACEDESC desc = {};
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    unsigned char* px = static_cast<unsigned char*>(desc.lpSurface);
    // The first pixel, the last pixel and one in between. Index 128 keeps its ramp colour, while 5
    // and 6 use the replaced entries.
    px[0] = 5;
    px[desc.lPitch * 479 + 639] = 6;
    px[desc.lPitch * 100 + 200] = 128;
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);

    // Colours are written as 0xRRGGBB, so (0, 0, 252) reads as 0x0000FC. The last row is a pixel
    // nobody wrote: it still holds index 0, which is black in the ramp.
    struct Case {
        int x, y;
        long colour;
    } cases[] = {{0, 0, 0xFF0000}, {639, 479, 0x0000FC}, {200, 100, 0x808080}, {1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(plat_test_window_pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    }

    // The colours change with the palette, without a new Unlock.
    PALETTEENTRY green = {0, 255, 0, PC_NOCOLLAPSE};
    ASSERT_EQ(p->SetEntries(0, 5, 1, &green), DD_OK);
    EXPECT_EQ(plat_test_window_pixel(0, 0), 0x00FF00);
    // Three bytes for each of the 256 entries, in the order red, green, blue. Byte 5 * 3 + 1 = 16
    // is the green of entry 5, and byte 200 * 3 = 600 is the red of entry 200.
    uint8_t rgb[768];
    ASSERT_EQ(plat_test_primary_palette(rgb), 0);
    EXPECT_EQ(rgb[5 * 3 + 1], 255);
    EXPECT_EQ(rgb[200 * 3], 200);

    s->Release();
    p->Release();
    d.dd->Release();
}

// The input devices read the way the program reads them, from the display's window.
struct Input {
    DirectInput* input = nullptr;
    DirectInputDevice* mouse = nullptr;
    DirectInputDevice* keyboard = nullptr;

    // The data formats and the keyboard's buffer size are set before Acquire, because DirectInput
    // refuses to change them on an acquired device.
    explicit Input(HWND window) {
        // The address of a static variable serves as an instance handle that is not null.
        static int instance_tag;
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(&instance_tag);
        EXPECT_EQ(DirectInputCreateA(instance, DIRECTINPUT_VERSION, &input, nullptr), DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
        // Background access keeps the devices readable whether or not the window is in the
        // foreground.
        for (DirectInputDevice* device : {mouse, keyboard}) {
            EXPECT_EQ(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
                      DI_OK);
        }
        EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        DIPROPDWORD size = {};
        // dwSize covers the whole property and dwHeaderSize just its header; SetProperty is given
        // a pointer to the header and uses the sizes to tell which structure follows.
        size.diph.dwSize = sizeof size;
        size.diph.dwHeaderSize = sizeof size.diph;
        size.diph.dwHow = DIPH_DEVICE;
        // Room for 16 buffered events. A DirectInput device has no buffer by default, and
        // GetDeviceData works only on a device that has one.
        size.dwData = 16;
        EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        EXPECT_EQ(mouse->Acquire(), DI_OK);
        EXPECT_EQ(keyboard->Acquire(), DI_OK);
    }
    // The devices are released before the object that created them.
    ~Input() {
        keyboard->Release();
        mouse->Release();
        input->Release();
    }
};

// Like a monitor, the display shows what the program left when it handed
// control back to the system, never a picture it is still drawing: a change
// is presented at the next hand-back, once.
TEST(DirectDrawPresent, AChangeIsPresentedAtTheNextHandBackAndOnlyThen) {
    // A clock that stands still takes the limit of one present per refresh out of the test, so a
    // hand-back with a change waiting is expected to present at once.
    plat_test_set_clock(5000);
    // MessageBoxA is called six times below, twice for each of three changes, with nobody there to
    // close a box.
    plat_test_capture_message_boxes(1);
    Display d;
    DirectDrawSurface* s = d.primary();
    DirectDrawPalette* p = show_grey_ramp(d, s);
    ASSERT_NE(p, nullptr);
    // Declared after the display, so the devices are released before the window they were attached
    // to is destroyed.
    Input in(d.window);
    MSG msg;
    // Hands control back once before any counting, so that the palette attached during the setup
    // is not still waiting when the first count is taken.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);

    struct HandBack {
        const char* name;
        std::function<void()> call;
    } hand_backs[] = {
        {"PeekMessageA", [&] { PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); }},
        {"GetMessageA",
         [&] {
             // GetMessageA blocks on an empty queue, so a message is posted for it first.
             PostMessageA(d.window, WM_MOUSEMOVE, 0, 0);
             GetMessageA(&msg, nullptr, 0, 0);
         }},
        {"Sleep", [] { Sleep(0); }},
        {"GetDeviceState",
         [&] {
             DIMOUSESTATE state;
             in.mouse->GetDeviceState(sizeof state, &state);
         }},
        {"GetDeviceData",
         [&] {
             DIDEVICEOBJECTDATA data[4];
             DWORD count = 4;
             in.keyboard->GetDeviceData(sizeof data[0], data, &count, 0);
         }},
        {"MessageBoxA", [&] { MessageBoxA(d.window, "text", "caption", MB_OK); }},
    };
    // Shared by the Unlock and SetEntries changes and raised before each use, so every write
    // stores a new value. Six hand-backs with two such changes raise it to 12, well inside a byte.
    uint8_t index = 0;
    struct Change {
        const char* name;
        std::function<void()> make;
    } changes[] = {
        {"Unlock",
         [&] {
             DDSURFACEDESC desc = {};
             ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
             static_cast<uint8_t*>(desc.lpSurface)[0] = ++index;
             ASSERT_EQ(s->Unlock(nullptr), DD_OK);
         }},
        {"SetEntries",
         [&] {
             // No pixel holds index 200, as the picture contains just small indexes. The change
             // still counts as one and must lead to a present.
             PALETTEENTRY e = {BYTE(++index), 0, 0, 0};
             ASSERT_EQ(p->SetEntries(0, 200, 1, &e), DD_OK);
         }},
        {"SetPalette", [&] { ASSERT_EQ(s->SetPalette(p), DD_OK); }},
    };
    for (const HandBack& h : hand_backs) {
        for (const Change& c : changes) {
            // Expected counts for each pair: unchanged after the change itself, one more after the
            // first hand-back, and the same after the second, which has nothing left to show.
            int before = plat_test_present_count();
            // An ASSERT that fails inside the change leaves the lambda and not the test, so the
            // counts below are still checked.
            c.make();
            EXPECT_EQ(plat_test_present_count(), before) << c.name << " then " << h.name;
            h.call();
            EXPECT_EQ(plat_test_present_count(), before + 1) << c.name << " then " << h.name;
            h.call();
            EXPECT_EQ(plat_test_present_count(), before + 1) << c.name << " then " << h.name;
        }
    }

    // A surface still locked is still being drawn: it is shown once unlocked.
    DDSURFACEDESC desc = {};
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<uint8_t*>(desc.lpSurface)[1] = 77;
    // Taken with the surface locked. The two hand-backs that follow must present nothing, although
    // the pixel has already been written.
    int before = plat_test_present_count();
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    Sleep(0);
    EXPECT_EQ(plat_test_present_count(), before);
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    Sleep(0);
    EXPECT_EQ(plat_test_present_count(), before + 1);

    // What the window shows is read after the next refresh: a change waiting
    // for it is presented first.
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<uint8_t*>(desc.lpSurface)[2] = 99;
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    // Index 99 is 0x63, so the ramp gives 0x636363. No hand-back came before this read, so the
    // read itself brings the second present counted below.
    EXPECT_EQ(plat_test_window_pixel(2, 0), 0x636363);
    EXPECT_EQ(plat_test_present_count(), before + 2);

    s->Release();
    p->Release();
    d.dd->Release();
    plat_test_use_real_clock();
}

// On the real clock the display presents at most once per refresh of the host
// (60 Hz without a host display), and a change that has to wait for the next
// refresh is still shown when it comes while the program sleeps.
TEST(DirectDrawPresent, OnTheRealClockAtMostOncePerRefreshAndNoChangeLeftBehind) {
    Display d;
    DirectDrawSurface* s = d.primary();
    // The value is cut to a byte, so the last call with 300 stores 44; the loop ended with 299,
    // stored as 43, and so that call still changes the picture.
    auto change = [&](int n) {
        DDSURFACEDESC desc = {};
        ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        static_cast<uint8_t*>(desc.lpSurface)[0] = uint8_t(n);
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    };
    MSG msg;
    int before = plat_test_present_count();
    DWORD start = GetTickCount();
    const int kFrames = 300;
    for (int n = 0; n < kFrames; ++n) {
        change(n);
        // The hand-back of this loop. It offers 300 changes far faster than the refresh, so most
        // of them must be folded into later presents.
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    // Unsigned subtraction, which stays right even if the tick count wraps round to 0 during the
    // loop.
    DWORD elapsed = GetTickCount() - start;
    int presents = plat_test_present_count() - before;
    // One per started refresh of 16.7 ms at most.
    EXPECT_LE(presents, int(elapsed * 60 / 1000) + 2)
        << kFrames << " frames in " << elapsed << " ms";
    EXPECT_GE(presents, 1);

    // The last change, maybe held back for the refresh, is shown during a
    // sleep longer than one; and nothing more after it.
    change(kFrames);
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // Longer than two refreshes of 16.7 ms, so a change held back for the next refresh has time to
    // appear while the program does nothing.
    Sleep(40);
    int shown = plat_test_present_count();
    Sleep(40);
    EXPECT_EQ(plat_test_present_count(), shown);
    PlatTestSurface surface = {};
    ASSERT_EQ(plat_test_primary_surface(&surface), 0);
    // Keeps copies of the presented pictures, so the test can look at the one shown during the
    // sleep and not merely count it. Keeping is switched off again with 0 below.
    plat_test_keep_presents(4);
    change(1);
    Sleep(40);
    PlatTestPicture picture = {};
    ASSERT_EQ(plat_test_kept_count(), 1);
    ASSERT_EQ(plat_test_kept_present(0, &picture), 0);
    // This test attaches no palette, and index 1 is still expected to show as the grey 0x010101.
    EXPECT_EQ(picture.colours[0], 0x010101u);
    plat_test_keep_presents(0);
    s->Release();
    d.dd->Release();
}

// The clocks a program may run on, for the tests of waiting on them: the
// wall's, the recording's of a playback, and a test's frozen clock that
// moves by a millisecond at every read.
struct Clock {
    // Also used as a key: tests compare this text to recognise a clock, so a changed name has to
    // be changed in those comparisons too.
    const char* name;
    std::function<void()> use;
};
// The order matters, because the palette test picks the first two by position and leaves out the
// stepping clock.
const Clock kClocks[] = {
    {"the wall's clock", [] { plat_test_use_real_clock(); }},
    {"the recording's clock", [] { plat_test_use_recording_clock(1000); }},
    {"a stepping test clock",
     [] {
         plat_test_set_clock(1000);
         plat_test_step_clock(1);
     }},
};

// One pixel of the primary surface set to the index.
void set_pixel0(DirectDrawSurface* s, int index) {
    DDSURFACEDESC desc = {};
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<uint8_t*>(desc.lpSurface)[0] = uint8_t(index);
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
}

// A monitor shows video memory at every refresh, whether or not the program
// hands control back: a picture drawn before a wait on the clock that never
// hands control back (a transition's, a sliding panel's) is shown at the
// first read of the clock in a later refresh, once, and only the reads of
// the program's own thread show it.
TEST(DirectDrawPresent, APictureDrawnBeforeAWaitOnTheClockIsShownAtTheNextRefresh) {
    for (const Clock& clock : kClocks) {
        // Chosen before the display is created, so that display's first present already falls on
        // this clock.
        clock.use();
        Display d;
        DirectDrawSurface* s = d.primary();
        DirectDrawPalette* p = show_grey_ramp(d, s);
        ASSERT_NE(p, nullptr);
        set_pixel0(s, 1);
        // Shows the first picture now. It uses up the current refresh, so the second picture has
        // to wait for the next one.
        Sleep(0);
        plat_test_keep_presents(4);
        int before = plat_test_present_count();
        set_pixel0(s, 2);
        // A busy wait of a tenth of a second, as a transition's frame waits.
        const DWORD start = GetTickCount();
        DWORD shown_at = 0;
        // The reads of the clock in the loop are what brings the picture out. shown_at keeps the
        // time returned by the first read after which the count had moved; the unsigned difference
        // now - start survives a wrap of the tick count.
        for (DWORD now = start; now - start < 100; now = GetTickCount()) {
            if (shown_at == 0 && plat_test_present_count() != before) shown_at = now;
        }
        EXPECT_EQ(plat_test_present_count(), before + 1) << clock.name;
        ASSERT_EQ(plat_test_kept_count(), 1) << clock.name;
        PlatTestPicture picture = {};
        ASSERT_EQ(plat_test_kept_present(0, &picture), 0);
        EXPECT_EQ(picture.colours[0], 0x020202u) << clock.name;
        // The wall's clock has no known starting value. The other two start at 1000, so the next
        // refresh falls at 1000 + 16.7 = 1016.7 and is noticed at 1016 or 1017.
        if (std::strcmp(clock.name, "the wall's clock") != 0) {
            // The refresh of 16.7 ms after the one that showed the first picture.
            EXPECT_GE(shown_at, 1016u) << clock.name;
            EXPECT_LE(shown_at, 1017u) << clock.name;
        }

        // Reads on another thread (the multimedia timers') show nothing; the
        // next read of the program's own does.
        before = plat_test_present_count();
        set_pixel0(s, 3);
        // Waits for more than two refreshes on the other thread. The join comes before the count
        // is checked, so all of its reads have happened by then.
        std::thread([] {
            const DWORD from = GetTickCount();
            while (GetTickCount() - from < 40) {
            }
        }).join();
        EXPECT_EQ(plat_test_present_count(), before) << clock.name;
        // Called for its effect and not its value: as a read on the test's own thread in a later
        // refresh, it presents the waiting picture.
        GetTickCount();
        EXPECT_EQ(plat_test_present_count(), before + 1) << clock.name;
        plat_test_keep_presents(0);
        s->Release();
        p->Release();
        d.dd->Release();
    }
    plat_test_use_real_clock();
}

// The colours of a palette display change in its vertical blank: a palette
// write while new colours are still to be shown waits for the refresh that
// shows them, so that each step of a fade is seen, on any machine. New
// pixels alone hold no write back, and under a test's frozen clock nothing
// waits.
TEST(DirectDrawPresent, EachNewPaletteWaitsForTheRefreshThatShowsTheOneBefore) {
    // The stepping clock is left out, and the frozen clock gets its own part after the loop
    // because it expects the opposite: no waiting at all.
    for (const Clock& clock : {kClocks[0], kClocks[1]}) {
        clock.use();
        Display d;
        DirectDrawSurface* s = d.primary();
        DirectDrawPalette* p = show_grey_ramp(d, s);
        ASSERT_NE(p, nullptr);
        set_pixel0(s, 0);
        // Shows the setup's palette and pixel first, so that the first write below finds no new
        // colours still waiting to be shown.
        Sleep(0);
        // Room for 16 pictures, twice the eight expected, so a surplus present would show up in
        // the count and not be dropped.
        plat_test_keep_presents(16);
        const DWORD start = GetTickCount();
        const int kSteps = 8;
        for (int k = 1; k <= kSteps; ++k) {
            PALETTEENTRY e = {BYTE(k * 8), BYTE(k * 8), BYTE(k * 8), 0};
            // The first write returns without waiting. Each of the other seven waits inside
            // SetEntries until the colours written before it have been shown, so this loop needs
            // no Sleep of its own.
            ASSERT_EQ(p->SetEntries(0, 0, 1, &e), DD_OK);
        }
        const DWORD elapsed = GetTickCount() - start;
        // The last one is shown at its refresh.
        Sleep(40);
        // One kept picture for each step: were two writes folded into one present, a step of the
        // fade would be missing. Step 3, for instance, must show 24 in all three channels, which
        // is 0x181818.
        ASSERT_EQ(plat_test_kept_count(), kSteps) << clock.name;
        for (int k = 1; k <= kSteps; ++k) {
            PlatTestPicture picture = {};
            ASSERT_EQ(plat_test_kept_present(k - 1, &picture), 0);
            EXPECT_EQ(picture.colours[0], uint32_t(k * 8) * 0x010101u) << clock.name << ", step " << k;
        }
        // Seven writes waited, each for a refresh of its own (the first
        // maybe for less than a whole one).
        EXPECT_GE(elapsed, 6u * 16u) << clock.name;
        // The recording's clock does not depend on the speed of the machine, so it also gets an
        // upper limit: seven refreshes counted as 17 ms each and 1 ms to spare make 120 ms,
        // against a lower limit of 96 ms.
        const bool recording = std::strcmp(clock.name, "the recording's clock") == 0;
        if (recording) {
            EXPECT_LE(elapsed, 7u * 17u + 1u);
        }

        // New pixels waiting for their refresh do not hold a palette back.
        set_pixel0(s, 1);
        const DWORD before_write = GetTickCount();
        PALETTEENTRY e = {1, 2, 3, 0};
        ASSERT_EQ(p->SetEntries(0, 9, 1, &e), DD_OK);
        // An exact comparison is possible on this clock alone; the wall's may tick between the two
        // reads even when nothing waits.
        if (recording) {
            EXPECT_EQ(GetTickCount(), before_write);
        }
        plat_test_keep_presents(0);
        s->Release();
        p->Release();
        d.dd->Release();
    }

    // On a clock that never moves the next refresh never comes, so a write that waited for one
    // would not return.
    plat_test_set_clock(5000);
    Display d;
    DirectDrawSurface* s = d.primary();
    DirectDrawPalette* p = show_grey_ramp(d, s);
    ASSERT_NE(p, nullptr);
    Sleep(0);
    const int before = plat_test_present_count();
    for (int k = 1; k <= 8; ++k) {
        PALETTEENTRY e = {BYTE(k), 0, 0, 0};
        ASSERT_EQ(p->SetEntries(0, 0, 1, &e), DD_OK);
    }
    EXPECT_EQ(GetTickCount(), 5000u) << "the frozen clock";
    // Eight palette writes and no hand-back between them, so all of them are still waiting to be
    // shown.
    EXPECT_EQ(plat_test_present_count(), before);
    s->Release();
    p->Release();
    d.dd->Release();
    plat_test_use_real_clock();
}

// Every palette index at every column shows its own colour, in a narrow
// mode (whose rows end between two runs of the converter's width) and in the
// game's mode (presented in several bands).
TEST(DirectDrawPresent, EveryIndexShowsItsColourAtEveryColumn) {
    // A case with listed rows is written in full but read back in those rows alone: ten rows of
    // 640 pixels are 6,400 reads in place of 307,200.
    struct Case {
        int width, height;
        std::vector<int> rows;  // checked in full; empty: all of them
    } cases[] = {
        {100, 40, {}},
        {640, 480, {0, 1, 50, 51, 52, 101, 102, 200, 478, 479}},
    };
    for (const Case& c : cases) {
        Display d(DWORD(c.width), DWORD(c.height), 8);
        DirectDrawSurface* s = d.primary();
        PALETTEENTRY entries[256];
        // The three channels follow different rules, so mixed-up channels or a wrong index change
        // the colour. Index 40 gives red 40, green 215 and blue 280 - 256 = 24, which is 0x28D718.
        for (int i = 0; i < 256; ++i) entries[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
        DirectDrawPalette* p = nullptr;
        ASSERT_EQ(d.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p, nullptr),
                  DD_OK);
        ASSERT_EQ(s->SetPalette(p), DD_OK);
        DDSURFACEDESC desc = {};
        ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // 3 has no factor in common with 256, so 256 neighbouring pixels of a row hold every index
        // once. The 5 shifts the pattern from row to row, so a picture displaced by one row would
        // not match.
        auto index = [](int x, int y) { return (x * 3 + y * 5) & 255; };
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                static_cast<uint8_t*>(desc.lpSurface)[y * desc.lPitch + x] = uint8_t(index(x, y));
            }
        }
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
        std::vector<int> rows = c.rows;
        if (rows.empty()) {
            for (int y = 0; y < c.height; ++y) rows.push_back(y);
        }
        int wrong = 0;
        for (int y : rows) {
            for (int x = 0; x < c.width; ++x) {
                int i = index(x, y);
                long want = long(i) << 16 | long(255 - i) << 8 | long((i * 7) & 255);
                long got = plat_test_window_pixel(x, y);
                // wrong is raised just for a mismatch, and the first five are reported one by one;
                // the rest are counted for the check after the loops, which keeps a broken
                // conversion from flooding the log.
                if (got != want && ++wrong <= 5) {
                    ADD_FAILURE() << c.width << "x" << c.height << " at " << x << "," << y << ": "
                                  << std::hex << got << ", not " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
        s->Release();
        p->Release();
        d.dd->Release();
    }
}

TEST(DirectDrawPresent, APresentAfterASmallChangeKeepsTheRestOfThePicture) {
    Display d;
    DirectDrawSurface* s = d.primary();
    DirectDrawPalette* p = show_grey_ramp(d, s);
    ASSERT_NE(p, nullptr);

    // Each step writes some pixels, presents, and checks every pixel written so far.
    struct Write {
        int x, y;
        uint8_t index;
    };
    // The steps build on each other and must stay in this order: a present that redraws only part
    // of the picture has to leave the pixels of earlier steps standing.
    struct Step {
        const char* name;
        std::vector<Write> writes;
    } steps[] = {
        {"whole picture", {{0, 0, 10}, {639, 479, 20}, {320, 240, 30}}},
        {"one row in the middle", {{100, 200, 40}}},
        {"a band", {{5, 300, 50}, {600, 310, 60}}},
        {"rewrite a pixel", {{100, 200, 70}}},
        {"first and last rows", {{1, 0, 80}, {2, 479, 90}}},
        {"nothing new", {}},
    };
    std::vector<Write> all;
    for (const Step& step : steps) {
        DDSURFACEDESC desc = {};
        ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        unsigned char* px = static_cast<unsigned char*>(desc.lpSurface);
        for (const Write& w : step.writes) {
            px[desc.lPitch * w.y + w.x] = w.index;
            all.push_back(w);
        }
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
        for (size_t i = 0; i < all.size(); ++i) {
            // A pixel written again is judged by its newest write. (100, 200) is set to 40 and
            // later to 70, so from the fourth step on the older entry is skipped and 0x464646 is
            // expected.
            bool later = false;
            for (size_t j = i + 1; j < all.size(); ++j) {
                later = later || (all[j].x == all[i].x && all[j].y == all[i].y);
            }
            if (later) continue;
            long grey = long(all[i].index) * 0x010101;
            EXPECT_EQ(plat_test_window_pixel(all[i].x, all[i].y), grey)
                << step.name << ": " << all[i].x << "," << all[i].y;
        }
        // No step writes this pixel, so it must stay at index 0, black, whichever rows were
        // redrawn.
        EXPECT_EQ(plat_test_window_pixel(320, 100), 0) << step.name;
    }
    // A palette change shows every row in the new colours.
    PALETTEENTRY red = {255, 0, 0, 0};
    // Index 0 fills all the pixels never written, so this one entry recolours nearly the whole
    // window. The corner holds index 20 and keeps its grey 0x141414.
    ASSERT_EQ(p->SetEntries(0, 0, 1, &red), DD_OK);
    EXPECT_EQ(plat_test_window_pixel(320, 100), 0xFF0000);
    EXPECT_EQ(plat_test_window_pixel(639, 479), 0x141414);
    // Entries the picture does not hold change nothing shown; once a pixel
    // holds one, it shows in its colour, and a change of it shows there.
    PALETTEENTRY green = {0, 255, 0, 0}, blue = {0, 0, 255, 0};
    // The indexes in the picture go no higher than 90, so nothing visible uses entry 250 yet.
    ASSERT_EQ(p->SetEntries(0, 250, 1, &green), DD_OK);
    EXPECT_EQ(plat_test_window_pixel(320, 100), 0xFF0000);
    EXPECT_EQ(plat_test_window_pixel(639, 479), 0x141414);
    DDSURFACEDESC desc = {};
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<unsigned char*>(desc.lpSurface)[desc.lPitch * 10 + 10] = 250;
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(plat_test_window_pixel(10, 10), 0x00FF00);
    ASSERT_EQ(p->SetEntries(0, 250, 1, &blue), DD_OK);
    EXPECT_EQ(plat_test_window_pixel(10, 10), 0x0000FF);
    // The neighbour still holds index 0, so it must stay red when the colour beside it changes.
    EXPECT_EQ(plat_test_window_pixel(11, 10), 0xFF0000);
    EXPECT_EQ(plat_test_window_pixel(639, 479), 0x141414);
    s->Release();
    p->Release();
    d.dd->Release();
}

TEST(DirectDrawPresent, SixteenBitSurfacesOfferEitherPixelFormat) {
    struct Case {
        bool offer_565;
        DWORD red, green, blue;
        uint16_t pixel;  // pure red
    } cases[] = {
        {false, 0x7C00, 0x03E0, 0x001F, 0x7C00},
        {true, 0xF800, 0x07E0, 0x001F, 0xF800},
    };
    Display d(640, 480, 16);
    for (const Case& c : cases) {
        // Set before the primary is created, since the surface made next is expected to have that
        // format. The surface is released at the end of each round so that the next one can be
        // created in the same mode.
        plat_test_offer_565(c.offer_565);
        DirectDrawSurface* s = d.primary();
        DDPIXELFORMAT f = {};
        ASSERT_EQ(s->GetPixelFormat(&f), DD_OK);
        EXPECT_EQ(f.dwRGBBitCount, 16u);
        EXPECT_EQ(f.dwRBitMask, c.red);
        EXPECT_EQ(f.dwGBitMask, c.green);
        EXPECT_EQ(f.dwBBitMask, c.blue);
        DirectDrawPalette* p = nullptr;
        PALETTEENTRY entries[256] = {};
        // A palette can be created in a 16-bit mode; it is attaching it to a 16-bit surface that
        // fails.
        d.dd->CreatePalette(DDPCAPS_8BIT, entries, &p, nullptr);
        EXPECT_EQ(s->SetPalette(p), DDERR_INVALIDPIXELFORMAT);
        p->Release();

        DDSURFACEDESC desc = {};
        ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // 640 pixels of two bytes each take at least 1280 bytes.
        EXPECT_GE(desc.lPitch, 1280);
        // The pitch counts bytes, so the row offset is added to a byte pointer before the cast to
        // 16-bit pixels.
        uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(desc.lpSurface) +
                                                    desc.lPitch * 10);
        row[20] = c.pixel;
        // A mask used as a pixel has all bits of its channel set, which gives pure blue. A full
        // five-bit channel, 31, must show as 255 in either format.
        row[21] = uint16_t(c.blue);
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
        EXPECT_EQ(plat_test_window_pixel(20, 10), 0xFF0000) << "565: " << c.offer_565;
        EXPECT_EQ(plat_test_window_pixel(21, 10), 0x0000FF) << "565: " << c.offer_565;
        EXPECT_EQ(plat_test_primary_palette(nullptr), -1);
        s->Release();
    }
    d.dd->Release();
}

TEST(DirectDrawCalls, TestControlFailsTheNamedOperationOnce) {
    struct Case {
        const char* operation;
    } cases[] = {{"SetCooperativeLevel"}, {"SetDisplayMode"}, {"CreateSurface"},
                 {"GetPixelFormat"},      {"Lock"},           {"CreatePalette"},
                 {"SetPalette"},          {"SetEntries"},     {"GetEntries"}};
    Display d;
    DirectDrawSurface* s = d.primary();
    PALETTEENTRY entries[256] = {};
    for (const Case& c : cases) {
        // Armed once for both attempts: the first uses the failure up, and the second has to
        // succeed with the same arguments.
        plat_test_fail_ddraw(c.operation);
        for (int attempt = 0; attempt < 2; ++attempt) {
            HRESULT r = DD_OK;
            DDSURFACEDESC desc = {};
            DDPIXELFORMAT f = {};
            DirectDrawPalette* p = nullptr;
            DirectDrawSurface* other = nullptr;
            std::string op = c.operation;
            if (op == "SetCooperativeLevel") {
                r = d.dd->SetCooperativeLevel(d.window, 0x11);
            } else if (op == "SetDisplayMode") {
                r = d.dd->SetDisplayMode(640, 480, 8);
            } else if (op == "CreateSurface") {
                // Only one primary may exist, so the old one has to go before another can be
                // created.
                s->Release();
                desc.dwFlags = DDSD_CAPS;
                desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
                r = d.dd->CreateSurface(&desc, &other, nullptr);
                // After the failed attempt a primary is made in the ordinary way, so that s is
                // valid for the second attempt and for the operations still to come.
                if (r != DD_OK) other = d.primary();
                s = other;
            } else if (op == "GetPixelFormat") {
                r = s->GetPixelFormat(&f);
            } else if (op == "Lock") {
                r = s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
                if (r == DD_OK) s->Unlock(nullptr);
            } else if (op == "CreatePalette") {
                r = d.dd->CreatePalette(DDPCAPS_8BIT, entries, &p, nullptr);
            } else if (op == "SetPalette") {
                // A null palette is accepted, so the operation can be tried without making one.
                r = s->SetPalette(nullptr);
            } else {
                // Handles both SetEntries and GetEntries. The palette is made fresh for each
                // attempt and released below.
                d.dd->CreatePalette(DDPCAPS_8BIT, entries, &p, nullptr);
                r = op == "SetEntries" ? p->SetEntries(0, 0, 256, entries)
                                       : p->GetEntries(0, 0, 256, entries);
            }
            if (p != nullptr) p->Release();
            // A mode change takes the primary with it, so the surface is restored before a later
            // operation uses it.
            if (s != nullptr && s->IsLost() != DD_OK) s->Restore();
            if (attempt == 0) {
                EXPECT_NE(r, DD_OK) << c.operation;
            } else {
                EXPECT_EQ(r, DD_OK) << c.operation << " fails only once";
            }
        }
    }
    // Tested apart from the table because it creates the display object and does not act on an
    // existing one. The out pointer must stay null on failure.
    plat_test_fail_ddraw("DirectDrawCreate");
    DirectDraw* dd = nullptr;
    EXPECT_NE(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    EXPECT_EQ(dd, nullptr);
    s->Release();
    d.dd->Release();
}

TEST(DirectDrawCalls, ReleasingTheLastReferenceFreesInOrder) {
    Display d;
    DirectDrawSurface* s = d.primary();
    PALETTEENTRY entries[256] = {};
    DirectDrawPalette* p = nullptr;
    d.dd->CreatePalette(DDPCAPS_8BIT, entries, &p, nullptr);
    s->SetPalette(p);
    // The test's own reference goes and the one taken by SetPalette remains, so the count is 1.
    EXPECT_EQ(p->Release(), 0u + 1u) << "the surface still holds the palette";
    // The surface holds the display object.
    EXPECT_EQ(d.dd->Release(), 1u);
    // The last reference held from outside. The surface was all that kept the palette and the
    // display object alive, so none of the three may be used after this.
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
}

}  // namespace

namespace {

// Describes a surface in system memory. Any depth other than 8 gets the 5-5-5 masks, whatever the
// bit count says, so a depth of 24 still makes a complete description for CreateSurface to refuse.
DDSURFACEDESC offscreen_desc(DWORD width, DWORD height, DWORD bits) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof desc;
    // These flags tell CreateSurface which fields of the description are filled in.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
    if (bits == 8) {
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    } else {
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRBitMask = 0x7C00;
        desc.ddpfPixelFormat.dwGBitMask = 0x03E0;
        desc.ddpfPixelFormat.dwBBitMask = 0x001F;
    }
    return desc;
}

// The caller releases the surface. A refused description marks the test failed and gives null.
DirectDrawSurface* offscreen(DirectDraw* dd, DWORD width, DWORD height, DWORD bits = 8) {
    DDSURFACEDESC desc = offscreen_desc(width, height, bits);
    DirectDrawSurface* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK) << width << "x" << height;
    return s;
}

// Each pixel of an 8-bit surface gets value(x, y).
template <typename F>
void fill8(DirectDrawSurface* s, F value) {
    // For 8-bit surfaces that are not locked. The values are cut to a byte, and the loops take the
    // size from the Lock description, so any surface size works.
    DDSURFACEDESC desc = {};
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    auto* px = static_cast<uint8_t*>(desc.lpSurface);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        for (DWORD x = 0; x < desc.dwWidth; ++x) px[y * desc.lPitch + x] = uint8_t(value(x, y));
    }
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
}

// Turns indexes into letters, 0 to 'a' up to 25 to 'z', so a whole surface can be compared as
// text; larger indexes do not give letters. It locks the surface itself, so the caller must not
// hold a lock. EXPECT is used because the function returns a value.
std::vector<std::string> rows8(DirectDrawSurface* s) {
    DDSURFACEDESC desc = {};
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    std::vector<std::string> out;
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        std::string row;
        for (DWORD x = 0; x < desc.dwWidth; ++x) {
            row += char('a' + static_cast<uint8_t*>(desc.lpSurface)[y * desc.lPitch + x]);
        }
        out.push_back(row);
    }
    s->Unlock(nullptr);
    return out;
}

}  // namespace

TEST(DirectDrawOffscreen, SurfacesOfAnySizeInEitherFormat) {
    Display d;
    // Each side may run from 1 to 4096; zero and 4097 are refused on either side.
    struct Case {
        DWORD width, height, bits;
        HRESULT expect;
    } cases[] = {
        {1, 1, 8, DD_OK},
        {4096, 4096, 8, DD_OK},
        {640, 480, 16, DD_OK},
        {0, 10, 8, DDERR_INVALIDPARAMS},
        {10, 0, 8, DDERR_INVALIDPARAMS},
        {4097, 1, 8, DDERR_INVALIDPARAMS},
        {1, 4097, 16, DDERR_INVALIDPARAMS},
        {8, 8, 24, DDERR_INVALIDPIXELFORMAT},
    };
    for (const Case& c : cases) {
        DDSURFACEDESC desc = offscreen_desc(c.width, c.height, c.bits);
        DirectDrawSurface* s = nullptr;
        ASSERT_EQ(d.dd->CreateSurface(&desc, &s, nullptr), c.expect)
            << c.width << "x" << c.height << "x" << c.bits;
        // A refused surface leaves the pointer null, and there is nothing further to check or
        // release.
        if (s == nullptr) continue;
        // One and no more, because each round releases its surface before the next begins.
        EXPECT_EQ(plat_test_offscreen_surfaces(), 1);
        DDSURFACEDESC lock = {};
        ASSERT_EQ(s->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(lock.dwWidth, c.width);
        EXPECT_EQ(lock.dwHeight, c.height);
        EXPECT_GE(lock.lPitch, LONG(c.width * c.bits / 8));
        EXPECT_EQ(lock.ddpfPixelFormat.dwRGBBitCount, c.bits);
        // The whole surface can be written.
        std::memset(lock.lpSurface, 1, size_t(lock.lPitch) * lock.dwHeight);
        EXPECT_EQ(s->Unlock(nullptr), DD_OK);
        s->Release();
    }
    EXPECT_EQ(plat_test_offscreen_surfaces(), 0);

    // A 5-6-5 mask set is not offered, and the caps must be offscreen ones.
    DDSURFACEDESC desc = offscreen_desc(8, 8, 16);
    // Changing the red mask alone is enough for a refusal; the other two still match the accepted
    // format.
    desc.ddpfPixelFormat.dwRBitMask = 0xF800;
    DirectDrawSurface* s = nullptr;
    EXPECT_EQ(d.dd->CreateSurface(&desc, &s, nullptr), DDERR_INVALIDPIXELFORMAT);
    desc = offscreen_desc(8, 8, 8);
    desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
    EXPECT_EQ(d.dd->CreateSurface(&desc, &s, nullptr), DDERR_UNSUPPORTED);
    EXPECT_EQ(s, nullptr);

    // Any number of them, beside the primary; they hold the display object.
    DirectDrawSurface* primary = d.primary();
    DirectDrawSurface* a = offscreen(d.dd, 16, 16);
    DirectDrawSurface* b = offscreen(d.dd, 16, 16);
    EXPECT_EQ(plat_test_offscreen_surfaces(), 2);
    // The display object had four references, the test's own and one for each of the three
    // surfaces, so three remain.
    EXPECT_EQ(d.dd->Release(), 3u);
    a->Release();
    primary->Release();
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(plat_test_offscreen_surfaces(), 0);
}

TEST(DirectDrawOffscreen, LostWithAModeChangeOrByTestControl) {
    Display d;
    DirectDrawSurface* s = offscreen(d.dd, 8, 8);
    DDSURFACEDESC desc = {};
    ASSERT_EQ(d.dd->SetDisplayMode(800, 600, 8), DD_OK);
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    // The primary fails to come back after the same change of mode, because its size is tied to
    // the mode; this surface has a size of its own.
    EXPECT_EQ(s->Restore(), DD_OK) << "system memory comes back in any mode";
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    s->Unlock(nullptr);

    plat_test_lose_surface(s);
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // Restored first, so that the next Lock fails for the injected reason and not because the
    // surface is lost.
    s->Restore();
    plat_test_fail_surface_lock(s);
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_GENERIC);
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK) << "fails only once";
    s->Unlock(nullptr);
    s->Release();
    d.dd->Release();
}

TEST(DirectDrawBlt, CopiesAndStretchesRectanglesBetweenSurfaces) {
    Display d;
    DirectDrawSurface* src = offscreen(d.dd, 4, 2);
    DirectDrawSurface* dst = offscreen(d.dd, 8, 4);
    // Source rows "abcd" / "efgh".
    fill8(src, [](DWORD x, DWORD y) { return y * 4 + x; });
    // The right and bottom edges of a rectangle lie outside it. When sizes differ, each target
    // pixel takes the source pixel at its position times source size over target size, rounded
    // down. In "shrunk", four columns go to two: target 0 reads column 0, 'a', and target 1 reads
    // column 1 * 4 / 2 = 2, 'c'.
    struct Case {
        const char* name;
        bool whole_dst, whole_src;
        RECT dst_rect, src_rect;
        std::vector<std::string> expect;
    } cases[] = {
        {"same size",
         false,
         false,
         {1, 1, 3, 3},
         {1, 0, 3, 2},
         {"zzzzzzzz", "zbczzzzz", "zfgzzzzz", "zzzzzzzz"}},
        {"doubled", true, true, {}, {}, {"aabbccdd", "aabbccdd", "eeffgghh", "eeffgghh"}},
        {"one pixel widened",
         false,
         false,
         {0, 0, 3, 1},
         {3, 1, 4, 2},
         {"hhhzzzzz", "zzzzzzzz", "zzzzzzzz", "zzzzzzzz"}},
        {"shrunk",
         false,
         false,
         {6, 2, 8, 3},
         {0, 0, 4, 2},
         {"zzzzzzzz", "zzzzzzzz", "zzzzzzac", "zzzzzzzz"}},
    };
    for (const Case& c : cases) {
        // Starts each case from a surface full of 'z', so a pixel written outside the target
        // rectangle shows up in the comparison.
        fill8(dst, [](DWORD, DWORD) { return 'z' - 'a'; });
        ASSERT_EQ(dst->Blt(c.whole_dst ? nullptr : &c.dst_rect, src,
                           c.whole_src ? nullptr : &c.src_rect, 0, nullptr),
                  DD_OK)
            << c.name;
        EXPECT_EQ(rows8(dst), c.expect) << c.name;
    }

    // Nothing is clipped or mirrored. A rectangle that leaves its surface by a single pixel, such
    // as right edge 9 on a width of 8, is refused, and so is one with no width or with its top
    // below its bottom.
    struct Refusal {
        const char* name;
        RECT dst_rect, src_rect;
    } refusals[] = {
        {"past the right edge", {5, 0, 9, 2}, {0, 0, 4, 2}},
        {"source past the bottom", {0, 0, 4, 2}, {0, 1, 4, 3}},
        {"negative origin", {-1, 0, 3, 2}, {0, 0, 4, 2}},
        {"empty", {2, 2, 2, 3}, {0, 0, 4, 2}},
        {"upside down", {0, 0, 4, 2}, {0, 2, 4, 0}},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(dst->Blt(&r.dst_rect, src, &r.src_rect, 0, nullptr), DDERR_INVALIDRECT) << r.name;
    }
    DirectDrawSurface* wide = offscreen(d.dd, 4, 2, 16);
    EXPECT_EQ(dst->Blt(nullptr, wide, nullptr, 0, nullptr), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(dst->Blt(nullptr, nullptr, nullptr, 0, nullptr), DDERR_INVALIDPARAMS);
    DDSURFACEDESC desc = {};
    // A lock on the source alone is enough to make the blit answer that the surface is busy.
    ASSERT_EQ(src->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
    src->Unlock(nullptr);
    plat_test_lose_surface(src);
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DDERR_SURFACELOST);
    src->Restore();

    // A blit within one surface reads the source as it stood before.
    RECT left = {0, 0, 2, 1}, right = {1, 0, 3, 1};
    fill8(dst, [](DWORD x, DWORD) { return x; });
    ASSERT_EQ(dst->Blt(&right, dst, &left, 0, nullptr), DD_OK);
    EXPECT_EQ(rows8(dst)[0], "aabdefgh");
    wide->Release();
    src->Release();
    dst->Release();
    d.dd->Release();
}

TEST(DirectDrawBlt, ABltOntoThePrimaryShowsAndStillDrawingIsAnsweredOnRequest) {
    Display d;
    DirectDrawSurface* primary = d.primary();
    PALETTEENTRY entries[256];
    grey_ramp(entries);
    DirectDrawPalette* p = nullptr;
    ASSERT_EQ(d.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p, nullptr), DD_OK);
    ASSERT_EQ(primary->SetPalette(p), DD_OK);
    DirectDrawSurface* s = offscreen(d.dd, 2, 2);
    // The four pixels are 0x40 and 0x41 above 0x42 and 0x43, all different, so a swapped row or
    // column would be seen.
    fill8(s, [](DWORD x, DWORD y) { return 0x40 + x + y * 2; });

    // Two blits without DDBLT_WAIT are to be turned away. The waiting blit between them succeeds
    // without using one up, which is why the next blit without the flag is still refused and the
    // one after it goes through.
    plat_test_blt_still_drawing(2);
    RECT at = {100, 50, 102, 52};
    EXPECT_EQ(primary->Blt(&at, s, nullptr, 0, nullptr), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(primary->Blt(&at, s, nullptr, DDBLT_WAIT, nullptr), DD_OK)
        << "a waiting blit is not turned away";
    // Wipes out what the waiting blit drew, so the colours checked at the end must come from the
    // last blit.
    fill8(primary, [](DWORD, DWORD) { return 0; });
    EXPECT_EQ(primary->Blt(&at, s, nullptr, 0, nullptr), DDERR_WASSTILLDRAWING);
    // The fill and the earlier blit are still waiting to be shown at this point. The single
    // hand-back below shows them together with the last blit, so the count rises by one.
    int before = plat_test_present_count();
    EXPECT_EQ(primary->Blt(&at, s, nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(plat_test_present_count(), before) << "a blit is shown at the next hand-back";
    Sleep(0);
    EXPECT_EQ(plat_test_present_count(), before + 1);
    EXPECT_EQ(plat_test_window_pixel(100, 50), 0x404040);
    EXPECT_EQ(plat_test_window_pixel(101, 51), 0x434343);
    // Column 102 is the right edge of the target rectangle and so lies just outside it; the pixel
    // keeps the black of the fill.
    EXPECT_EQ(plat_test_window_pixel(102, 51), 0);
    s->Release();
    primary->Release();
    p->Release();
    d.dd->Release();
}
