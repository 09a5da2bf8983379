<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Collection</name>
    <message>
        <source>Qt's SQLite driver is not installed</source>
        <translation>Qt の SQLite ドライバーがインストールされていません</translation>
    </message>
    <message>
        <source>its folder %1 can not be made</source>
        <translation>そのフォルダー %1 を作成できません</translation>
    </message>
    <message>
        <source>it is read-only: %1</source>
        <translation>読み取り専用です: %1</translation>
    </message>
    <message>
        <source>the disk is full: %1</source>
        <translation>ディスクがいっぱいです: %1</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>フォルダーです</translation>
    </message>
    <message>
        <source>a newer version of the program made it (layout %1; this one writes layout %2)</source>
        <translation>新しいバージョンのプログラムで作成されています (形式 %1。このプログラムが書き込むのは形式 %2)</translation>
    </message>
    <message>
        <source>The collection catalog %1 could not be written (%2): the dump is saved, but it is not on record.</source>
        <translation>コレクションのカタログ %1 に書き込めませんでした (%2)。ダンプは保存されていますが、記録されていません。</translation>
    </message>
    <message>
        <source>Dumped on %1: verified</source>
        <translation>%1 にダンプ済み: 照合済み</translation>
    </message>
    <message>
        <source>Dumped on %1: verified as %2</source>
        <translation>%1 にダンプ済み: %2 として照合済み</translation>
    </message>
    <message>
        <source>Dumped on %1: not verified, but the cartridge's own checksums agreed</source>
        <translation>%1 にダンプ済み: 照合されていませんが、カートリッジ自身のチェックサムは一致しました</translation>
    </message>
    <message>
        <source>Dumped on %1: unverified</source>
        <translation>%1 にダンプ済み: 未照合</translation>
    </message>
</context>
<context>
    <name>CollectionTab</name>
    <message>
        <source>The image is not on this computer.</source>
        <translation>イメージはこのコンピューターにありません。</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>照合済み</translation>
    </message>
    <message>
        <source>verified as %1</source>
        <translation>%1 として照合済み</translation>
    </message>
    <message>
        <source>consistent</source>
        <translation>整合</translation>
    </message>
    <message>
        <source>unverified</source>
        <translation>未照合</translation>
    </message>
    <message>
        <source>Console</source>
        <translation>機種</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>判定</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日時</translation>
    </message>
    <message>
        <source>Filter: console, title, verdict, date...</source>
        <translation>絞り込み: 機種、タイトル、判定、日時...</translation>
    </message>
    <message>
        <source>Shows only the dumps whose console, title, size, verdict or date hold this text.</source>
        <translation>機種、タイトル、サイズ、判定、日時にこの文字列を含むダンプだけを表示します。</translation>
    </message>
    <message>
        <source>The collection catalog %1 can not be read (%2).</source>
        <translation>コレクションのカタログ %1 を読み込めません (%2)。</translation>
    </message>
    <message>
        <source>No dumps on record yet. Every dump you save is added to %1.</source>
        <translation>記録されたダンプはまだありません。保存したダンプはすべて %1 に追加されます。</translation>
    </message>
    <message>
        <source>%1 dumps, %2 verified. Catalog: %3</source>
        <translation>ダンプ %1 件、うち照合済み %2 件。カタログ: %3</translation>
    </message>
    <message>
        <source>The folder of %1 is not on this computer.</source>
        <translation>%1 のフォルダーはこのコンピューターにありません。</translation>
    </message>
    <message>
        <source>%1 is no longer on record; the image and its report stay where they are.</source>
        <translation>%1 を記録から外しました。イメージとそのレポートはそのまま残っています。</translation>
    </message>
    <message>
        <source>The collection catalog %1 could not be written (%2).</source>
        <translation>コレクションのカタログ %1 に書き込めませんでした (%2)。</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>フォルダーに表示</translation>
    </message>
    <message>
        <source>Remove from the Collection (the Files Stay)</source>
        <translation>コレクションから外す (ファイルは残ります)</translation>
    </message>
</context>
<context>
    <name>TabDialog</name>
    <message>
        <source>Collection</source>
        <translation>コレクション</translation>
    </message>
</context>
</TS>
