<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>LineTester</name>
    <message>
        <source>The line tester, comtest, is neither beside this program nor on the PATH.</source>
        <translation>Test COM portu (comtest) není ani vedle tohoto programu, ani v cestě PATH.</translation>
    </message>
</context>
<context>
    <name>ListingWords</name>
    <message>
        <source>environment</source>
        <translation>proměnná prostředí</translation>
    </message>
    <message>
        <source>user map</source>
        <translation>mapa uživatele</translation>
    </message>
    <message>
        <source>system map</source>
        <translation>mapa systému</translation>
    </message>
    <message>
        <source>default</source>
        <translation>výchozí</translation>
    </message>
    <message>
        <source>free</source>
        <translation>volný</translation>
    </message>
    <message>
        <source>present</source>
        <translation>přítomen</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>chybí</translation>
    </message>
    <message>
        <source>no UART</source>
        <translation>bez UART</translation>
    </message>
    <message>
        <source>not a serial device</source>
        <translation>není sériové zařízení</translation>
    </message>
    <message>
        <source>network</source>
        <translation>síťový</translation>
    </message>
    <message>
        <source>pseudo-terminal, no modem lines</source>
        <translation>pseudoterminál, bez modemových linek</translation>
    </message>
    <message>
        <source>in use by %1</source>
        <translation>používá %1</translation>
    </message>
    <message>
        <source>no device (%1 is empty)</source>
        <translation>bez zařízení (%1 je prázdná)</translation>
    </message>
</context>
<context>
    <name>MapEntryDialog</name>
    <message>
        <source>Add a network port</source>
        <translation>Přidat síťový port</translation>
    </message>
    <message>
        <source>Use as a COM port</source>
        <translation>Použít jako port COM</translation>
    </message>
    <message>
        <source>A serial port that a server on another machine serves over the network (RFC 2217), such as ser2net. The line tester connects to it only when it starts, and then drives its DTR and RTS.</source>
        <translation>Sériový port, který po síti zpřístupňuje server na jiném počítači (RFC 2217), například ser2net. Test COM portu se k němu připojí, až když se spustí, a pak ovládá jeho DTR a RTS.</translation>
    </message>
    <message>
        <source>Which COM port %1 is to be, in your port map:</source>
        <translation>Kterým portem COM má být %1 ve vaší mapě portů:</translation>
    </message>
    <message>
        <source>&amp;URL:</source>
        <translation>&amp;Adresa URL:</translation>
    </message>
    <message>
        <source>COM &amp;port:</source>
        <translation>&amp;Port COM:</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Přidat</translation>
    </message>
    <message>
        <source>&amp;Use</source>
        <translation>&amp;Použít</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Zrušit</translation>
    </message>
</context>
<context>
    <name>PortTable</name>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Named in</source>
        <translation>Určen v</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Zařízení</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Stav</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>Náprava</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Výrobce</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Výrobek</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Sériové číslo</translation>
    </message>
    <message>
        <source>By-id name</source>
        <translation>Název by-id</translation>
    </message>
    <message>
        <source>USB ID</source>
        <translation>USB ID</translation>
    </message>
</context>
<context>
    <name>PortsWindow</name>
    <message>
        <source>not there yet</source>
        <translation>zatím neexistuje</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>nelze přečíst</translation>
    </message>
    <message>
        <source>COM ports</source>
        <translation>Porty COM</translation>
    </message>
    <message>
        <source>&amp;Ports and serial devices:</source>
        <translation>&amp;Porty a sériová zařízení:</translation>
    </message>
    <message>
        <source>Ports and serial devices</source>
        <translation>Porty a sériová zařízení</translation>
    </message>
    <message>
        <source>St&amp;ate:</source>
        <translation>St&amp;av:</translation>
    </message>
    <message>
        <source>F&amp;ix:</source>
        <translation>&amp;Náprava:</translation>
    </message>
    <message>
        <source>Use as COM&amp;1</source>
        <translation>Použít jako COM&amp;1</translation>
    </message>
    <message>
        <source>Use as &amp;other COM port...</source>
        <translation>Použít jako &amp;jiný port COM...</translation>
    </message>
    <message>
        <source>&amp;Take out of my map</source>
        <translation>&amp;Vyjmout z mé mapy</translation>
    </message>
    <message>
        <source>Add &amp;network port...</source>
        <translation>Přidat &amp;síťový port...</translation>
    </message>
    <message>
        <source>&amp;Start line tester</source>
        <translation>Spustit &amp;test portu</translation>
    </message>
    <message>
        <source>Copy the fix with Ctrl+C. A change of your groups takes effect once you log out and in again.</source>
        <translation>Nápravu zkopírujete klávesami Ctrl+C. Změna vašich skupin začne platit, až se odhlásíte a znovu přihlásíte.</translation>
    </message>
    <message>
        <source>Copy the fix with Ctrl+C.</source>
        <translation>Nápravu zkopírujete klávesami Ctrl+C.</translation>
    </message>
    <message>
        <source>%1 is named in the system&apos;s port map, which only root changes (sudo comtest-ports --system unset %1). Your own map comes first: use another device as %1, and it is yours.</source>
        <translation>%1 je určen v mapě portů systému, kterou mění jen root (sudo comtest-ports --system unset %1). Vaše vlastní mapa má přednost: použijte jako %1 jiné zařízení a bude vaše.</translation>
    </message>
    <message>
        <source>%1 is named here by the variable %2, which comes before any map.</source>
        <translation>%1 tu určuje proměnná %2, která má přednost před každou mapou.</translation>
    </message>
    <message>
        <source>New: %1</source>
        <translation>Přibyl: %1</translation>
    </message>
    <message>
        <source>Gone: %1</source>
        <translation>Ubyl: %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>žádná</translation>
    </message>
    <message>
        <source>Your port map: %1 (%2)</source>
        <translation>Vaše mapa portů: %1 (%2)</translation>
    </message>
    <message>
        <source>The system&apos;s port map: %1 (%2)</source>
        <translation>Mapa portů systému: %1 (%2)</translation>
    </message>
    <message>
        <source>A port map cannot be read: %1. Until it is mended, no COM port that nothing before it names has a device.</source>
        <translation>Mapu portů nelze přečíst: %1. Dokud nebude opravena, nemá zařízení žádný port COM, který neurčuje nic před ní.</translation>
    </message>
    <message>
        <source>COM%1 is now %2, in your port map.</source>
        <translation>COM%1 je teď %2, ve vaší mapě portů.</translation>
    </message>
    <message>
        <source>Note: %1</source>
        <translation>Poznámka: %1</translation>
    </message>
    <message>
        <source>COM%1 is left as it was.</source>
        <translation>COM%1 zůstal, jak byl.</translation>
    </message>
    <message>
        <source>%1 is taken out of your port map.</source>
        <translation>%1 je vyjmut z vaší mapy portů.</translation>
    </message>
    <message>
        <source>A port on another machine is named rfc2217://HOST:PORT.</source>
        <translation>Port na jiném počítači se zapisuje rfc2217://POČÍTAČ:PORT.</translation>
    </message>
    <message>
        <source>The line tester is starting on %1.</source>
        <translation>Test COM portu se spouští na %1.</translation>
    </message>
    <message>
        <source>The line tester did not start: %1</source>
        <translation>Test COM portu se nespustil: %1</translation>
    </message>
    <message>
        <source>1 port</source>
        <translation>1 port</translation>
    </message>
    <message numerus="yes">
        <source>%n ports</source>
        <translation>
            <numerusform>%n port</numerusform>
            <numerusform>%n porty</numerusform>
            <numerusform>%n portů</numerusform>
        </translation>
    </message>
</context>
</TS>
