<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>msxThreadInfo</name>
    <message>
        <source>Name: </source>
        <translation>タイトル: </translation>
    </message>
    <message>
        <source>Company: </source>
        <translation>発売元: </translation>
    </message>
    <message>
        <source>Year: </source>
        <translation>発売年: </translation>
    </message>
    <message>
        <source>Mapper: </source>
        <translation>マッパー: </translation>
    </message>
</context>
<context>
    <name>msxThreadDump</name>
    <message>
        <source>Debug dump 64K.</source>
        <translation>デバッグ用に 64K をダンプします。</translation>
    </message>
    <message>
        <source>Unknow mapper.</source>
        <translation>不明なマッパーです。</translation>
    </message>
</context>
</TS>
