/* What Windows itself says of the line tester's windows, for the tests
 * that drive it from outside under Wine:
 *
 *   win32-query window TITLE   "window L T R B" (GetWindowRect), "client
 *                               L T R B" (its client area on the screen)
 *                               and "visible L T R B" (the window without
 *                               the resize borders that Windows 10 and
 *                               later do not draw) of the top-level window
 *                               titled exactly TITLE; exit status 1 if none
 *   win32-query icon KIND      the system's 32 x 32 stock icon of a message
 *                               of KIND (question, information, warning,
 *                               error), one line a row of ARGB values in hex
 */
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <wchar.h>

static int window(const wchar_t *title)
{
    HWND handle = FindWindowW(NULL, title);
    if (!handle)
        return 1;
    RECT outer, client;
    GetWindowRect(handle, &outer);
    GetClientRect(handle, &client);
    POINT origin = {0, 0};
    ClientToScreen(handle, &origin);
    printf("window %ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
    printf("client %ld %ld %ld %ld\n", origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
    /* Windows 10 and later draw the resize borders of a sizable window
     * invisibly, and Qt places and sizes a window by what is seen. */
    RECT visible = outer;
    if (GetWindowLongW(handle, GWL_STYLE) & WS_THICKFRAME) {
        const int padding = GetSystemMetrics(SM_CXPADDEDBORDER);
        const int across = GetSystemMetrics(SM_CXSIZEFRAME) + padding;
        visible.left += across;
        visible.right -= across;
        visible.bottom -= GetSystemMetrics(SM_CYSIZEFRAME) + padding;
    }
    printf("visible %ld %ld %ld %ld\n", visible.left, visible.top, visible.right, visible.bottom);
    return 0;
}

static int stockIcon(const wchar_t *kind)
{
    static const struct {
        const wchar_t *name;
        SHSTOCKICONID id;
    } kinds[] = {{L"question", SIID_HELP}, {L"information", SIID_INFO}, {L"warning", SIID_WARNING}, {L"error", SIID_ERROR}};
    int found = -1;
    for (int i = 0; i < (int)(sizeof kinds / sizeof kinds[0]); ++i) {
        if (wcscmp(kinds[i].name, kind) == 0)
            found = i;
    }
    if (found < 0)
        return 2;
    enum { size = 32 };
    SHSTOCKICONINFO stock;
    ZeroMemory(&stock, sizeof stock);
    stock.cbSize = sizeof stock;
    if (FAILED(SHGetStockIconInfo(kinds[found].id, SHGSI_ICON | SHGSI_LARGEICON, &stock)))
        return 1;
    HICON icon = stock.hIcon;
    /* Drawn onto a 32-bit surface with its alpha channel kept. */
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!dc || !bitmap)
        return 1;
    HGDIOBJ previous = SelectObject(dc, bitmap);
    ZeroMemory(bits, size * size * 4);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, NULL, DI_NORMAL);
    GdiFlush();
    const DWORD *pixels = (const DWORD *)bits;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            printf("%s%08lx", x ? " " : "", (unsigned long)pixels[y * size + x]);
        printf("\n");
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && wcscmp(argv[1], L"window") == 0)
        return window(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"icon") == 0)
        return stockIcon(argv[2]);
    fprintf(stderr, "usage: win32-query window TITLE | icon question|information|warning|error\n");
    return 2;
}
