<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>smsThreadInfo</name>
    <message>
        <source>Device not support:</source>
        <translation>対応していない装置:</translation>
    </message>
    <message>
        <source>Device only support:GEN_PCB02_FW310 or newer</source>
        <translation>対応する装置は GEN_PCB02_FW310 以降のみです</translation>
    </message>
    <message>
        <source>Find game: </source>
        <translation>ゲームを検出: </translation>
    </message>
    <message>
        <source>Please set ROM SIZE to </source>
        <translation>ROM サイズを </translation>
    </message>
    <message>
        <source> Kbytes to dump ROM.</source>
        <translation> Kバイトに設定して ROM をダンプしてください。</translation>
    </message>
</context>
<context>
    <name>smsThreadDump</name>
    <message>
        <source>Device not support:</source>
        <translation>対応していない装置:</translation>
    </message>
</context>
</TS>
